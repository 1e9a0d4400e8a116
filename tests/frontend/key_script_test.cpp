// The key script notation: inputs to items, and errors with line and column.
#include "platform/frontend/key_script.h"

#include <gtest/gtest.h>

namespace quavel {
namespace {

// Unwraps a script that should parse. An error is recorded without stopping the test and gives an
// empty list, so the caller's comparison runs on that.
std::vector<ScriptItem> Items(std::string_view text) {
  auto parsed = ParseKeyScript(text);
  if (auto* error = std::get_if<ScriptError>(&parsed)) {
    ADD_FAILURE() << "error: " << Describe(*error);
    return {};
  }
  return std::get<std::vector<ScriptItem>>(parsed);
}

// Turns items into text so that a failed comparison can be read. Characters appear as their code
// numbers, which makes control keys visible: Enter followed by Q gives "key 13; key 81; ". Seconds
// go through std::to_string with six decimals, so waits that differ only beyond those look equal
// here.
std::string Show(const std::vector<ScriptItem>& items) {
  std::string out;
  for (const ScriptItem& item : items) {
    switch (item.kind) {
      case ScriptItemKind::Key:
        out += item.key.HasCharacter() ? "key " + std::to_string(static_cast<std::uint32_t>(item.key.character))
                                       : "ext " + std::to_string(static_cast<int>(item.key.extended));
        break;
      case ScriptItemKind::Shot: out += "shot " + item.name; break;
      case ScriptItemKind::Screen: out += "screen " + item.name; break;
      case ScriptItemKind::Wait: out += "wait " + std::to_string(item.seconds); break;
      case ScriptItemKind::Quit: out += "q"; break;
    }
    out += "; ";
  }
  return out;
}

// Makes one key item per code point. The text is UTF-32, so a character such as the euro sign is
// one item, although the script spells it in three bytes.
std::vector<ScriptItem> Keys(std::u32string_view text) {
  std::vector<ScriptItem> items;
  for (char32_t c : text) items.push_back(KeyItem(c));
  return items;
}

TEST(KeyScript, InputsToItems) {
  // Outside quotes, blanks and line ends only separate items and yield none, while inside quotes
  // they are keys. So "pic one" in quotes followed by x gives "pic onex", with the inner blank
  // kept and the outer one dropped. Quotes also take < and { literally. A leading UTF-8 byte order
  // mark is skipped, and key names ignore letter case.
  const struct {
    std::string_view text;
    std::vector<ScriptItem> items;
  } cases[] = {
      {"", {}},
      {" \t\r\n ", {}},
      {"12Q", Keys(U"12Q")},
      {"1 2\n\tQ\r\n", Keys(U"12Q")},
      {"\"pic one\" x", Keys(U"pic onex")},
      {"\"a\tb\"", Keys(U"a\tb")},
      {"\"\"", {}},
      {"\"<{\"", Keys(U"<{")},
      {"<Enter><Esc><Backspace><Space><Tab>", Keys(U"\r\x1B\x08 \t")},
      {"<enter> <ESC>", Keys(U"\r\x1B")},
      {"<lt><lbrace><quote>", Keys(U"<{\"")},
      {"<Up><Down><Left><Right>",
       {KeyItem(ExtendedKey::Up), KeyItem(ExtendedKey::Down), KeyItem(ExtendedKey::Left), KeyItem(ExtendedKey::Right)}},
      {"<F1><F5><F10>", {KeyItem(ExtendedKey::F1), KeyItem(ExtendedKey::F5), KeyItem(ExtendedKey::F10)}},
      {"}>", Keys(U"}>")},
      {"\xC3\xA9\xE2\x82\xAC", Keys(U"\u00E9\u20AC")},
      {"\xEF\xBB\xBFQ", Keys(U"Q")},
      {"{shot rx.png}{screen m.txt}", {ShotItem("rx.png"), ScreenItem("m.txt")}},
      {"{ shot  out/a b.png }", {ShotItem("out/a b.png")}},
      {"{wait 2}{wait 0.25}{wait .5}{wait 3.}{wait 86400}",
       {WaitItem(2), WaitItem(0.25), WaitItem(0.5), WaitItem(3), WaitItem(86400)}},
      {"{q}{Q}", {QuitItem(), QuitItem()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(Show(Items(c.text)), Show(c.items));
  }
}

// The design's example script, item by item.
TEST(KeyScript, ReceiveAndSaveExample) {
  std::vector<ScriptItem> expected = Keys(U"22");
  expected.push_back(QuitItem());
  expected.push_back(ShotItem("rx.png"));
  // Quoted text and named keys leave no mark of their own: S, "pic", <Enter>, Q and Q become seven
  // plain key items in a row.
  for (const ScriptItem& k : Keys(U"Spic\rQQ")) expected.push_back(k);
  EXPECT_EQ(Items("2 2 {q} {shot rx.png} S \"pic\" <Enter> Q Q"), expected);
}

TEST(KeyScript, ErrorsGiveLineAndColumn) {
  // Both numbers count from 1 and point at the start of the faulty item, not at the place where
  // parsing stopped: an unclosed quote is reported at its opening quote and a bad wait at its
  // brace. Columns count characters, so in the case with two accented or currency characters <x>
  // is at column 5, though it starts at the eighth byte. Quotes and braces must close on the line
  // they open on.
  const struct {
    std::string_view text;
    int line, column;
    const char* mentions;
  } cases[] = {
      {"12 <Foo>", 1, 4, "<Foo>"},      {"<F11>", 1, 1, "<F11>"},
      {"ab\n  \"open", 2, 3, "quote"},  {"\"two\nlines\"", 1, 1, "quote"},
      {"x <Enter", 1, 3, "<"},          {"\n\n {shot a.png", 3, 2, "{"},
      {"{shot a.png\n}", 1, 1, "{"},    {"{wait}", 1, 1, "number"},
      {"{wait x}", 1, 1, "number"},     {"{wait -1}", 1, 1, "number"},
      {"{wait 1.2.3}", 1, 1, "number"}, {"{wait 1e3}", 1, 1, "number"},
      {"{wait 86401}", 1, 1, "number"}, {"{shot}", 1, 1, "name"},
      {"{screen   }", 1, 1, "name"},    {"{q now}", 1, 1, "{q}"},
      {"{jump 3}", 1, 1, "jump"},       {"\xC3\xA9 \xE2\x82\xAC <x>", 1, 5, "<x>"},  // columns count characters
      {"ab\xFF", 1, 3, "UTF-8"},        {"a\xC0\xAF", 1, 2, "UTF-8"},                // an overlong form
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    auto parsed = ParseKeyScript(c.text);
    // Stops the test here if the text was accepted, because the std::get below would throw on a
    // parsed list.
    ASSERT_TRUE(std::holds_alternative<ScriptError>(parsed));
    const ScriptError& error = std::get<ScriptError>(parsed);
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.column, c.column);
    // Only a telling fragment is required, which leaves the wording of the messages free.
    EXPECT_NE(error.message.find(c.mentions), std::string::npos) << error.message;
  }
}

TEST(KeyScript, DescribeNamesLineAndColumn) {
  EXPECT_EQ(Describe(ScriptError{3, 14, "unknown key <x>"}), "line 3, column 14: unknown key <x>");
}

}  // namespace
}  // namespace quavel
