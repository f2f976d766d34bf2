# Prints the hook command a Claude Code settings file wires to an event:
# "stop" is the Stop hook, "waiting" the permission-prompt Notification hook.
use strict;
use warnings;
use JSON::PP;

my ($file, $event) = @ARGV;
open(my $in, '<:raw', $file) or die "cannot read $file: $!\n";
local $/;
my $settings = JSON::PP->new->utf8->decode(<$in>);
my $entries = $event eq 'stop' ? $settings->{hooks}{Stop} : $settings->{hooks}{Notification};
for my $entry (@{$entries // []}) {
  next if $event eq 'waiting' && ($entry->{matcher} // '') ne 'permission_prompt';
  binmode(STDOUT, ':utf8');
  print $entry->{hooks}[0]{command};
  exit 0;
}
die "no $event hook in $file\n";
