#pragma once
#include <string>
#include <string_view>

#include "tests/support/temp_dir.hpp"

namespace morvik::test {

// A minisign key pair made for one test by the `minisign` tool, without a
// password, and the signatures it makes.
class MinisignKey {
 public:
  MinisignKey();

  // The public key file, Base64-encoded as the build's key setting holds it.
  std::string public_key_setting() const;

  // The .minisig text for `content`, with `trusted_comment`; `legacy` makes
  // the old form that signs the file itself rather than its hash.
  std::string sign(std::string_view content, const std::string& trusted_comment, bool legacy = false) const;

 private:
  TempDir dir_;
};

}  // namespace morvik::test
