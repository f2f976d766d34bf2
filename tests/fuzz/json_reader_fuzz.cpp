// libFuzzer target over the JSON reader: the untyped parse, the skipper and
// a described record, from text and from the parsed value.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json_reader.hpp"
#include "core/base/json_record.hpp"
#include "core/base/json_writer.hpp"

namespace {

enum class Kind { one, two, three };

struct Inner {
  std::string name;
  std::optional<Kind> kind;
  float ratio = 0;
};

struct Sample {
  std::string text;
  std::optional<std::int64_t> when;
  std::vector<Inner> items;
  std::uint16_t small = 0;
  double value = 0;
  bool flag = false;
  nlohmann::json extra;
};

}  // namespace

template <>
struct morvik::json::Enum<Kind> {
  static constexpr std::string_view name = "Kind";
  // "deux" is a second name for Kind::two, so three values take four entries and different texts
  // can stand for the same record.
  static constexpr std::array<EnumName<Kind>, 4> names{
      {{"one", Kind::one}, {"two", Kind::two}, {"deux", Kind::two}, {"three", Kind::three}}};
};

template <>
struct morvik::json::Record<Inner> {
  static constexpr std::string_view name = "Inner";
  static constexpr auto fields =
      std::tuple{required("name", &Inner::name), optional("kind", &Inner::kind), defaulted("ratio", &Inner::ratio)};
};

template <>
struct morvik::json::Record<Sample> {
  static constexpr std::string_view name = "Sample";
  static constexpr auto fields = std::tuple{
      required("text", &Sample::text),    optional("when", &Sample::when),    defaulted("items", &Sample::items),
      defaulted("small", &Sample::small), defaulted("value", &Sample::value), defaulted("flag", &Sample::flag),
      defaulted("extra", &Sample::extra),
  };
};

namespace json = morvik::json;

// Aborting is how a broken rule reaches libFuzzer; input that is merely rejected returns 0 like
// the rest, provided a reason came with the rejection.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input has no terminating zero, so its length must travel with it.
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  nlohmann::json value;
  json::Reader reader(text);
  const bool parsed = reader.read_value(value) && reader.finish();
  if (reader.failed() && reader.error().message.empty()) std::abort();
  if (parsed) {
    // What the writer gives back reads as the same value, and the skipper
    // agrees on where the value ends.
    json::Writer writer;
    writer.value(value);
    json::Reader again(writer.text());
    nlohmann::json back;
    if (!again.read_value(back) || !again.finish() || back != value) std::abort();
    json::Reader skipper(text);
    if (!skipper.skip_value() || !skipper.finish()) std::abort();

    Sample from_value;
    std::string error;
    // Valid JSON that does not fit the record is no finding as long as `error` says why. A record
    // that fits is written only to see that writing gets through; this output is not read back.
    if (json::Codec<Sample>::read(value, from_value, error)) {
      json::Writer out;
      json::Codec<Sample>::write(out, from_value);
    } else if (error.empty()) {
      std::abort();
    }
  }

  // Runs whatever the untyped parse said, since the codec here pulls from the text itself and not
  // from a parsed value.
  Sample sample;
  json::Reader record(text);
  if (json::Codec<Sample>::read(record, sample) && record.finish()) {
    json::Writer out;
    json::Codec<Sample>::write(out, sample);
    json::Reader reread(out.text());
    Sample copy;
    // The written record must read back to its end; the fields of `copy` are not compared with
    // those of `sample`.
    if (!json::Codec<Sample>::read(reread, copy) || !reread.finish()) std::abort();
  } else if (record.error().message.empty()) {
    // Reached when either the read or `finish` refused, so both have to leave a message.
    std::abort();
  }
  return 0;
}
