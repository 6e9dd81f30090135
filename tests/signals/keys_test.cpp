// SPDX-License-Identifier: MIT
#include "keys.hpp"

#include <gtest/gtest.h>

#include "quoted.hpp"

namespace lunt {
namespace {

// Checks the texts that stand for keys and modes in both directions: captions and hints made from
// a mode and a number, and typed names or captions parsed back into a Key or a mode number. Most
// tests walk a table of inputs and expected results. Refused input must throw
// std::invalid_argument, and where the reason matters a fragment of the message is looked for. The
// last test covers Quoted and checks that a ParseKey message carries no raw control characters
// from the user's text.
TEST(KeyTexts, CodeButtonsAndGridAsTheWindowShowsThem) {
  EXPECT_EQ(CodeButtonCaption(4, 1), "3 - 8");
  EXPECT_EQ(CodeButtonHint(4, 1), "1071/1241");
  EXPECT_EQ(CodeButtonCaption(2, 16), "17 - 16");
  EXPECT_EQ(CodeButtonHint(2, 16), "1581/1547");
  EXPECT_EQ(CodeButtonCaption(3, 28), "14 - 2");
  // A number without a code in the mode gives an empty caption rather than an exception.
  EXPECT_EQ(CodeButtonCaption(4, 27), "");
  EXPECT_EQ(GridCaption(1, 2), "1 - 2");
  EXPECT_EQ(GridHint(1, 2), "316/430");
  EXPECT_EQ(GridHint(2, 1), "430/316");
  EXPECT_EQ(CircularCaption(7), "Циркуляр  2 / 7");
  EXPECT_EQ(ModeCaption(3), "СР-34 СИП-1");
}

TEST(KeyTexts, FunctionKeyHintsByMode) {
  // Indexed by tag - 1. The second hint is empty because "Прием" sends nothing in mode 4.
  const std::vector<std::string> lunt = {
      "3100", "", "1400 + 3100", "700 + 3100", "1000 + 3100", "2100 + 3100", "1139 + 3100", "1343"};
  // Two-tone hints name the second tone first: key 1 sends 2227 and then 2295 but shows
  // "2295/2227". Code hints follow the sending order instead.
  const std::vector<std::string> sr34 = {"2295/2227", "2227/2295", "1400",      "700",
                                         "1000",      "2100",      "1207/1071", "1071/1207"};
  for (std::int32_t tag = 1; tag <= 8; ++tag) {
    EXPECT_EQ(FunctionKeyHint(4, tag), lunt[tag - 1]) << tag;
    EXPECT_EQ(FunctionKeyHint(2, tag), sr34[tag - 1]) << tag;
    EXPECT_EQ(FunctionKeyHint(3, tag), sr34[tag - 1]) << tag;
  }
  // Captions do not depend on the mode, so key 2 has one even though mode 4 gives it no signal.
  EXPECT_EQ(FunctionKeyCaption(2), "Прием");
}

TEST(KeyParsing, NamesAndCaptionsOfKeys) {
  EXPECT_EQ(ParseMode("lunt"), 4);
  EXPECT_EQ(ParseMode("2"), 2);
  EXPECT_EQ(ParseKey("code:30", 4), (Key{Key::Kind::kCode, 30}));
  EXPECT_EQ(ParseKey("grid:11-10", 1), (Key{Key::Kind::kGrid, 11, 10}));
  EXPECT_EQ(ParseKey("circular:11", 1), (Key{Key::Kind::kCircular, 11}));
  // A function key can be given by its caption or as "key:" with its tag; both give kFunction and
  // the tag.
  EXPECT_EQ(ParseKey("ОТБ", 3), (Key{Key::Kind::kFunction, 7}));
  EXPECT_EQ(ParseKey("key:1", 4), (Key{Key::Kind::kFunction, 1}));
}

TEST(KeyParsing, RefusesWhatTheModeDoesNotHave) {
  struct Bad {
    const char* key;
    std::int32_t mode;
    const char* says;
  };
  // Numbers within 1 to 30 that the mode lacks get another message than numbers out of range.
  // "Приём" with ё is not the caption "Прием", so it is unknown rather than a key that sends
  // nothing.
  for (const Bad& b :
       {Bad{"code:27", 4, "does not exist"}, Bad{"code:29", 2, "does not exist"},
        Bad{"code:31", 4, "1 to 30"}, Bad{"code:x", 4, "1 to 30"}, Bad{"code:", 4, "1 to 30"},
        Bad{"code:1", 1, "modes 2 to 4"}, Bad{"grid:3-3", 1, "diagonal"},
        Bad{"grid:12-1", 1, "1 to 11"}, Bad{"grid:1", 1, "grid:N-M"}, Bad{"grid:1-2", 4, "mode 1"},
        Bad{"circular:7", 2, "mode 1"}, Bad{"circular:8", 1, "circular:7 or"},
        Bad{"Прием", 4, "sends nothing"}, Bad{"key:9", 2, "1 to 8"},
        Bad{"key:1", 1, "sends nothing"}, Bad{"Приём", 2, "unknown key"},
        Bad{"", 2, "unknown key"}}) {
    SCOPED_TRACE(b.key);
    try {
      ParseKey(b.key, b.mode);
      // Without this a key that is wrongly accepted would pass, since the check sits in the catch
      // block.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(ParseMode("5"), std::invalid_argument);
}

// Modes and keys as the window shows them, spaces and case aside.
TEST(KeyParsing, CaptionsAsTheWindowShowsThem) {
  const std::pair<const char*, std::int32_t> modes[] = {
      {"ЛУНТ", 4}, {"лунт", 4},        {"LUNT", 4},         {"Lunt", 4},  {"ДТИВ", 1},
      {"DTIV", 1}, {"СР-34 СИП-1", 3}, {"ср-34  сип-1", 3}, {"СИП-1", 3}, {"сип-2", 2},
      {"SIP2", 2}, {"sip1", 3},        {" ЛУНТ ", 4},
  };
  for (const auto& [text, mode] : modes) EXPECT_EQ(ParseMode(text), mode) << text;
  // Spaces may be repeated but not left out, part of a caption is not enough, and the Latin short
  // form takes no hyphen: "sip1" is read, "SIP-1" is not.
  for (const char* text : {"ЛУН", "СР-34", "СИП", "SIP-1", "СР-34СИП-1", "lunt4"}) {
    EXPECT_THROW(ParseMode(text), std::invalid_argument) << text;
  }
  struct Spelling {
    const char* text;
    std::int32_t mode;
    Key key;
  };
  // A caption is looked up among the keys of the given mode, so "3 - 8" finds code 1 in mode 4 but
  // is unknown in mode 2.
  for (const Spelling& k : {
           Spelling{"3 - 8", 4, {Key::Kind::kCode, 1}},
           Spelling{"  3   -  8 ", 4, {Key::Kind::kCode, 1}},
           Spelling{"17 - 16", 2, {Key::Kind::kCode, 16}},
           Spelling{"2 - 1", 1, {Key::Kind::kGrid, 2, 1}},
           Spelling{"Циркуляр  2 / 7", 1, {Key::Kind::kCircular, 7}},
           Spelling{"циркуляр 2 / 11", 1, {Key::Kind::kCircular, 11}},
           Spelling{"передача", 2, {Key::Kind::kFunction, 1}},
           Spelling{"ПЕРЕДАЧА", 4, {Key::Kind::kFunction, 1}},
           Spelling{"отб", 3, {Key::Kind::kFunction, 7}},
       }) {
    EXPECT_EQ(ParseKey(k.text, k.mode), k.key) << k.text;
  }
  struct Refused {
    const char* text;
    std::int32_t mode;
    const char* says;
  };
  // The spaces around the hyphen and the slash belong to the caption; "3-8" and "2/7" do not
  // match.
  for (const Refused& r : {Refused{"3 - 8", 2, "unknown key"}, Refused{"3-8", 4, "unknown key"},
                           Refused{"2 - 1", 4, "unknown key"}, Refused{"прием", 4, "sends nothing"},
                           Refused{"Циркуляр 2/7", 1, "unknown key"}}) {
    try {
      ParseKey(r.text, r.mode);
      ADD_FAILURE() << r.text << " accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(r.says), std::string::npos) << e.what();
    }
  }
}

// Numbers are decimal digits, leading zeros allowed, the same for modes and for every key.
TEST(KeyParsing, NumbersAreReadOneWayEverywhere) {
  EXPECT_EQ(ParseMode("04"), 4);
  EXPECT_EQ(ParseMode("001"), 1);
  EXPECT_EQ(ParseKey("code:01", 4), (Key{Key::Kind::kCode, 1}));
  EXPECT_EQ(ParseKey("grid:02-01", 1), (Key{Key::Kind::kGrid, 2, 1}));
  EXPECT_EQ(ParseKey("circular:07", 1), (Key{Key::Kind::kCircular, 7}));
  // "08" shows that a leading zero does not switch to octal, where 8 is no digit.
  EXPECT_EQ(ParseKey("key:08", 4), (Key{Key::Kind::kFunction, 8}));
  // Spaces around a mode's caption are ignored, but around a number they are refused.
  for (const char* mode : {"+4", " 4", "4 ", "-1", "4.0", "0x4", ""}) {
    EXPECT_THROW(ParseMode(mode), std::invalid_argument) << "'" << mode << "'";
  }
  for (const char* key : {"code:+1", "code:-0", "code: 1", "code:1 ", "grid:+1-2", "key:0x1"}) {
    // Grid keys exist only in mode 1; in mode 4 they would be refused for the mode and the number
    // would go untested.
    EXPECT_THROW(ParseKey(key, key[0] == 'g' ? 1 : 4), std::invalid_argument) << key;
  }
}

TEST(Quoting, UserTextCannotReachTheTerminalRaw) {
  // Printable UTF-8 passes unchanged, while control characters and invalid bytes are escaped byte
  // by byte. The quote is escaped too, so the text cannot seem to end early.
  const std::pair<std::string, std::string> cases[] = {
      {"code:1", "'code:1'"},
      {"a\nb", "'a\\nb'"},
      {"line\nbreak\ttab", "'line\\nbreak\\ttab'"},
      {"x\x1b[2Jy", "'x\\x1b[2Jy'"},
      {"it's", "'it\\'s'"},
      {"Передача", "'Передача'"},
      {"csi\xc2\x9b", "'csi\\xc2\\x9b'"},  // U+009B, the 8-bit control sequence introducer
      {"bad\xff\xfe", "'bad\\xff\\xfe'"},
      {"del\x7f", "'del\\x7f'"},
      {"", "''"},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(Quoted(text), quoted);
  try {
    ParseKey("\x1b]0;owned\x07\n", 4);
    ADD_FAILURE() << "accepted";
  } catch (const std::invalid_argument& e) {
    const std::string message = e.what();
    // find_first_of matches any one of the three characters, so npos means that none of them came
    // through raw.
    EXPECT_EQ(message.find_first_of("\x1b\x07\n"), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace lunt
