# Prints Codex's notify command (a JSON array of texts) as NUL-ended words.
use strict;
use warnings;
use JSON::PP;

my $command = JSON::PP->new->utf8->decode($ARGV[0]);
binmode(STDOUT, ':utf8');
print "$_\0" for @$command;
