// Which of a repository's own settings start nothing and send git nowhere:
// what git, the editors and the common tools write into a user's repository
// is known, and a value that can name a program decides for its key.
#include "core/git/ajustes_inofensivos.hpp"

#include <gtest/gtest.h>

namespace morvik::git {
namespace {

// One row of the table: a key and value handed to `ajuste_inofensivo`, and the answer expected.
// The value belongs to the row because it can turn the answer for one key: `pull.rebase` passes
// with `false` and is asked about with `interactive`. Both pointers become string views at the
// call, so neither may be null.
struct Setting {
  const char* chave;  // as git lists it
  const char* valor;
  // False means that the key stays asked, not that the setting was shown to start something:
  // `morvik-teste.inventado` is false only because nothing knows it.
  bool inofensivo;
};

// Holds the rule from both sides, since an error either way matters: a known setting answered
// false would ask the user about an ordinary repository, and a program answered true would let a
// copied folder start it unasked. Several keys therefore come with values of both kinds.
// `submodule.lib.update` passes with `rebase` but not with `!./atualiza`, which git would run as a
// command, and `remote.origin.url` passes with an ssh address but not with `ext::sh -c x`, where
// the part before `::` picks a remote helper.
TEST(AjusteInofensivo, WhatGitAndTheToolsWriteIsKnownAndProgramsStayAsked) {
  // Cases are grouped by what writes the settings or by why they are answered as they are, and one
  // case may mix both answers: under git-lfs, `filter.lfs.required` is a plain switch and passes,
  // while `filter.lfs.process` names a command and does not. The array takes its size from the
  // list, so a new case needs no count changed.
  const struct {
    const char* name;
    // Each row is judged by its key and value alone, so a key may appear again with another value,
    // here or in another case, without overriding the earlier row as it would in a real
    // configuration file.
    std::vector<Setting> settings;
  } cases[] = {
      {"git init, clone and init --shared",
       {{"core.repositoryformatversion", "0", true},
        {"core.filemode", "true", true},
        {"core.bare", "false", true},
        {"core.logallrefupdates", "true", true},
        {"core.sharedrepository", "group", true},
        {"receive.denynonfastforwards", "true", true},
        {"remote.origin.url", "git@github.com:dono/repo.git", true},
        {"remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*", true},
        {"branch.main.remote", "origin", true},
        {"branch.main.merge", "refs/heads/main", true}}},
      {"clone --mirror, --no-tags and remote add",
       {{"remote.origin.mirror", "true", true},
        {"remote.origin.tagopt", "--no-tags", true},
        {"remote.upstream.pushurl", "https://github.com/dono/repo.git", true},
        {"remote.upstream.push", "refs/heads/main:refs/heads/main", true},
        {"remote.upstream.prune", "true", true},
        {"remote.upstream.prunetags", "false", true},
        {"remote.upstream.skipdefaultupdate", "true", true},
        {"remote.upstream.skipfetchall", "true", true},
        {"remote.pushdefault", "origin", true}}},
      {"branch tracking, descriptions and push",
       {{"branch.feature/x.description", "Refaz o login\n", true},
        {"branch.feature/x.rebase", "true", true},
        {"branch.feature/x.rebase", "merges", true},
        {"branch.feature/x.pushremote", "fork", true},
        {"branch.autosetupmerge", "always", true},
        {"branch.autosetuprebase", "always", true},
        {"pull.rebase", "false", true},
        {"pull.ff", "only", true},
        {"push.autosetupremote", "true", true},
        {"push.followtags", "true", true},
        {"fetch.prune", "true", true}}},
      {"submodules, sparse checkout, maintenance, rerere and worktrees",
       {{"submodule.lib.url", "https://example.com/lib.git", true},
        {"submodule.lib.active", "true", true},
        {"submodule.lib.update", "rebase", true},
        {"core.sparsecheckout", "true", true},
        {"core.sparsecheckoutcone", "true", true},
        {"index.sparse", "true", true},
        {"extensions.worktreeconfig", "true", true},
        {"maintenance.auto", "false", true},
        {"maintenance.strategy", "incremental", true},
        {"rerere.enabled", "true", true},
        {"rerere.autoupdate", "true", true}}},
      {"VS Code and its pull-request extension",
       {{"branch.feature/x.vscode-merge-base", "origin/main", true},
        {"branch.feature/x.github-pr-owner-number", "dono#repo#42", true},
        {"branch.feature/x.github-pr-base-branch", "dono#repo#main", true},
        {"remote.dono.github-pr-remote", "true", true}}},
      {"the GitHub CLI",
       {{"remote.origin.gh-resolved", "base", true},
        {"branch.feature/x.gh-merge-base", "main", true},
        {"branch.feature/x.remote", "https://github.com/outro/repo.git", true}}},
      {"git-lfs",
       {{"lfs.repositoryformatversion", "0", true},
        {"lfs.https://github.com/dono/repo.git/info/lfs.access", "basic", true},
        {"lfs.https://github.com/dono/repo.git/info/lfs.access", "./autentica", false},
        {"filter.lfs.required", "true", true},
        {"filter.lfs.process", "git-lfs filter-process", false},
        {"lfs.customtransfer.x.path", "./transfere", false},
        {"lfs.url", "https://outro.example.com/lfs", false}}},
      {"git-flow",
       {{"gitflow.branch.master", "main", true},
        {"gitflow.branch.develop", "develop", true},
        {"gitflow.prefix.feature", "feature/", true},
        {"gitflow.prefix.versiontag", "", true},
        {"gitflow.origin", "origin", true},
        {"gitflow.path.hooks", "/home/u/repo/.git/hooks", true},
        {"gitflow.path.hooks", "/home/u/repo/ganchos", false}}},
      {"values that turn a program off",
       {{"commit.gpgsign", "false", true},
        {"commit.gpgsign", "no", true},
        {"commit.gpgsign", "true", false},
        {"tag.gpgsign", "false", true},
        {"tag.gpgsign", "true", false},
        {"push.gpgsign", "false", true},
        {"push.gpgsign", "if-asked", false},
        {"tag.forcesignannotated", "false", true},
        {"merge.verifysignatures", "false", true},
        {"log.showsignature", "false", true},
        {"core.fsmonitor", "false", true},
        {"core.fsmonitor", "true", false},
        {"core.fsmonitor", "./vigia", false},
        {"core.fsmonitor", "", false},
        {"pager.log", "false", true},
        {"pager.log", "less -R", false}}},
      {"what only an editor, git difftool or git mergetool reads, none of which Morvik starts",
       {{"commit.template", ".gitmessage", true},
        {"diff.tool", "meld", true},
        {"diff.guitool", "meld", true},
        {"merge.tool", "meld", true},
        {"merge.guitool", "meld", true},
        {"difftool.meld.cmd", "./compara \"$LOCAL\"", true},
        {"difftool.prompt", "false", true},
        {"mergetool.meu.cmd", "./junta", true},
        {"mergetool.keepbackup", "false", true}}},
      {"values that name a program keep their key asked",
       {{"remote.origin.url", "ext::sh -c x", false},
        {"remote.origin.url", "fd::3", false},
        {"remote.origin.url", "ajudante::endereco", false},
        {"remote.origin.pushurl", "ext::sh -c x", false},
        {"branch.main.remote", "ext::sh -c x", false},
        {"submodule.lib.url", "ext::sh -c x", false},
        {"submodule.lib.update", "!./atualiza", false},
        {"branch.main.rebase", "interactive", false},
        {"pull.rebase", "interactive", false},
        {"remote.origin.tagopt", "--upload-pack=./envia", false}}},
      {"settings that start a program or point git elsewhere",
       {{"core.hookspath", "ganchos", false},
        {"core.worktree", "../outra", false},
        {"core.sshcommand", "./ssh", false},
        {"core.editor", "./ed", false},
        {"branch.main.mergeoptions", "-s minha", false},
        {"remote.origin.uploadpack", "./envia", false},
        {"remote.origin.receivepack", "./recebe", false},
        {"remote.origin.vcs", "minha", false},
        {"remote.origin.proxy", "http://x", false},
        {"remote.origin.promisor", "true", false},
        {"extensions.partialclone", "origin", false},
        {"url.ext::sh -c x.insteadof", "https://", false},
        {"include.path", "extra", false},
        {"gpg.program", "./assina", false},
        {"morvik-teste.inventado", "x", false}}},
  };
  for (const auto& c : cases) {
    // The trace lasts until the end of this pass of the loop, so a failure below carries the name
    // of its own case and not of the ones before.
    SCOPED_TRACE(c.name);
    for (const Setting& s : c.settings) {
      // An expectation and not an assertion, so one wrong row does not hide the rest of the table.
      // The message carries the value as well as the key because the key alone may not tell the
      // row: `core.fsmonitor` stands in four of them, with different values.
      EXPECT_EQ(ajuste_inofensivo(s.chave, s.valor), s.inofensivo) << s.chave << "=" << s.valor;
    }
  }
}

}  // namespace
}  // namespace morvik::git
