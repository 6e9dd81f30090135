// SPDX-License-Identifier: MIT
// Every text the window shows and lunt-tones lists, checked against one table written from the
// signalling plans' own tables (tone numbers and frequencies of every code button, the function
// keys' hints per plan), not read back from the program's tables.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <map>

#include "keys.hpp"
#include "new_lunt.hpp"
#include "shell_command.hpp"
#include "simulated_wave_out.hpp"

namespace lunt::ui {
namespace {

// Each row is checked twice: against the window, where `button` indexes PairButtons, and against
// the lunt-tones listing, where it follows "code:". Rows for absent buttons stay in the table so
// that both tests also prove the absence.
struct CodeText {
  int mode;
  int button;
  const char* caption;  // empty: the button is absent
  // Gives the frequencies in the order of the caption's tone numbers: "3 - 8" in mode 4 is 1071
  // then 1241. Numbers belong to a mode: 1071 is tone 3 in mode 4 but tone 2 in modes 3 and 2, so
  // rows can't be copied between modes by caption. It is not compared when the caption is empty.
  const char* hint;
};

// Code buttons of the plans: tone numbers joined by " - ", frequencies by "/".
const CodeText kCodeButtons[] = {
    {4, 1, "3 - 8", "1071/1241"},
    {4, 2, "3 - 20", "1071/1649"},
    {4, 3, "3 - 21", "1071/1683"},
    {4, 4, "7 - 8", "1207/1241"},
    {4, 5, "7 - 15", "1207/1479"},
    {4, 6, "7 - 20", "1207/1649"},
    {4, 7, "7 - 21", "1207/1683"},
    {4, 8, "8 - 3", "1241/1071"},
    {4, 9, "8 - 7", "1241/1207"},
    {4, 10, "8 - 15", "1241/1479"},
    {4, 11, "8 - 20", "1241/1649"},
    {4, 12, "8 - 21", "1241/1683"},
    {4, 13, "15 - 7", "1479/1207"},
    {4, 14, "15 - 8", "1479/1241"},
    {4, 15, "15 - 20", "1479/1649"},
    {4, 16, "15 - 21", "1479/1683"},
    {4, 17, "20 - 3", "1649/1071"},
    {4, 18, "20 - 7", "1649/1207"},
    {4, 19, "20 - 8", "1649/1241"},
    {4, 20, "20 - 15", "1649/1479"},
    {4, 21, "20 - 21", "1649/1683"},
    {4, 22, "21 - 3", "1683/1071"},
    {4, 23, "21 - 7", "1683/1207"},
    {4, 24, "21 - 8", "1683/1241"},
    {4, 25, "21 - 15", "1683/1479"},
    {4, 26, "21 - 20", "1683/1649"},
    {4, 27, "", ""},
    {4, 28, "", ""},
    {4, 29, "3 - 7", "1071/1207"},
    {4, 30, "7 - 3", "1207/1071"},
    {3, 1, "2 - 7", "1071/1241"},
    {3, 2, "2 - 19", "1071/1649"},
    {3, 3, "2 - 20", "1071/1683"},
    {3, 4, "6 - 7", "1207/1241"},
    {3, 5, "6 - 14", "1207/1479"},
    {3, 6, "6 - 19", "1207/1649"},
    {3, 7, "6 - 20", "1207/1683"},
    {3, 8, "7 - 2", "1241/1071"},
    {3, 9, "7 - 6", "1241/1207"},
    {3, 10, "7 - 14", "1241/1479"},
    {3, 11, "7 - 19", "1241/1649"},
    {3, 12, "7 - 20", "1241/1683"},
    {3, 13, "14 - 6", "1479/1207"},
    {3, 14, "14 - 7", "1479/1241"},
    {3, 15, "14 - 19", "1479/1649"},
    {3, 16, "14 - 20", "1479/1683"},
    {3, 17, "19 - 2", "1649/1071"},
    {3, 18, "19 - 6", "1649/1207"},
    {3, 19, "19 - 7", "1649/1241"},
    {3, 20, "19 - 14", "1649/1479"},
    {3, 21, "19 - 20", "1649/1683"},
    {3, 22, "20 - 2", "1683/1071"},
    {3, 23, "20 - 6", "1683/1207"},
    {3, 24, "20 - 7", "1683/1241"},
    {3, 25, "20 - 14", "1683/1479"},
    {3, 26, "20 - 19", "1683/1649"},
    {3, 27, "2 - 14", "1071/1479"},
    {3, 28, "14 - 2", "1479/1071"},
    {3, 29, "", ""},
    {3, 30, "", ""},
    {2, 1, "16 - 2", "1547/1071"},
    {2, 2, "16 - 6", "1547/1207"},
    {2, 3, "16 - 7", "1547/1241"},
    {2, 4, "16 - 9", "1547/1309"},
    {2, 5, "16 - 12", "1547/1411"},
    {2, 6, "16 - 14", "1547/1479"},
    {2, 7, "16 - 17", "1547/1581"},
    {2, 8, "16 - 19", "1547/1649"},
    {2, 9, "16 - 20", "1547/1683"},
    {2, 10, "17 - 2", "1581/1071"},
    {2, 11, "17 - 6", "1581/1207"},
    {2, 12, "17 - 7", "1581/1241"},
    {2, 13, "17 - 9", "1581/1309"},
    {2, 14, "17 - 12", "1581/1411"},
    {2, 15, "17 - 14", "1581/1479"},
    {2, 16, "17 - 16", "1581/1547"},
    {2, 17, "17 - 19", "1581/1649"},
    {2, 18, "17 - 20", "1581/1683"},
    {2, 19, "12 - 2", "1411/1071"},
    {2, 20, "12 - 6", "1411/1207"},
    {2, 21, "12 - 7", "1411/1241"},
    {2, 22, "12 - 14", "1411/1479"},
    {2, 23, "12 - 19", "1411/1649"},
    {2, 24, "12 - 20", "1411/1683"},
    {2, 25, "9 - 6", "1309/1207"},
    {2, 26, "9 - 14", "1309/1479"},
    {2, 27, "9 - 16", "1309/1547"},
    {2, 28, "9 - 20", "1309/1683"},
    {2, 29, "", ""},
    {2, 30, "", ""},
};

// Index i stands for mode 4 - i, since the leftmost button selects mode 4 and the last one mode 1.
const char* const kModeCaptions[] = {"ЛУНТ", "СР-34 СИП-1", "СР-34 СИП-2",
                                     "ДТИВ"};  // left to right
const char* const kFunctionCaptions[] = {"Передача", "Прием", "ДСП", "ДНЦ",
                                         "ЛОК",      "РЕМ",   "ОТБ", "БЛК"};  // Tags 1..8
// Hints in mode 4, in the order of kFunctionCaptions. The empty second entry only holds the place
// of the key that mode 4 lacks; both tests branch off before reading it.
const char* const kLuntHints[] = {
    "3100", "", "1400 + 3100", "700 + 3100", "1000 + 3100", "2100 + 3100", "1139 + 3100", "1343"};
// Modes 3 and 2 share these hints, and here all eight keys are present.
const char* const kSr34Hints[] = {"2295/2227", "2227/2295", "1400",      "700",
                                  "1000",      "2100",      "1207/1071", "1071/1207"};

// Gives each test its own window on a simulated device, so mode changes made by one test don't
// reach another.
class WindowTexts : public ::testing::Test {
 protected:
  // A constructor can't use the ASSERT macros, which return from the function, so a window that
  // fails to appear is recorded as a failure and the test body still runs.
  WindowTexts() {
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
  // Switches by clicking the real mode button, so the button's own handler is tested too. `mode`
  // must be 1 to 4, as it indexes the array unchecked. The ASSERT leaves only this helper: after a
  // failed switch the calling test goes on in the wrong mode.
  void Mode(int mode) {
    TFreeButton* const buttons[] = {form.FreeButton4, form.FreeButton3, form.FreeButton2,
                                    form.FreeButton1};
    QTest::mouseClick(buttons[mode - 1], Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(form.Mode(), mode);
  }
  SimulatedWaveOut device;
  // Declared after the device it is built on, so it is also destroyed before it.
  TForm1 form{device};
};

TEST_F(WindowTexts, ModeButtonsFunctionKeysAndCircularCalls) {
  const TFreeButton* const modes[] = {form.FreeButton1, form.FreeButton2, form.FreeButton3,
                                      form.FreeButton4};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(modes[i]->Caption(), kModeCaptions[i]);
  EXPECT_EQ(form.FreeButton5->Caption(), "Циркуляр  2 / 7");
  EXPECT_EQ(form.FreeButton6->Caption(), "Циркуляр  2 / 11");
  // Ordered by Tag, which the widget numbers don't follow: Tag 1 is FreeButton12 and Tag 3 is
  // FreeButton11. Reordering this array breaks the match with the caption and hint tables.
  const TFreeButton* const keys[] = {form.FreeButton12, form.FreeButton13, form.FreeButton11,
                                     form.FreeButton10, form.FreeButton9,  form.FreeButton7,
                                     form.FreeButton8,  form.FreeButton14};
  // Mode 4 comes round again at the end to check that its hints return, and its missing key is
  // hidden again, after the other modes have changed them.
  for (const int mode : {4, 3, 2, 4}) {
    Mode(mode);
    for (int t = 0; t < 8; ++t) {
      SCOPED_TRACE(std::to_string(mode) + " " + kFunctionCaptions[t]);
      EXPECT_EQ(keys[t]->Caption(), kFunctionCaptions[t]);
      EXPECT_EQ(keys[t]->Tag(), t + 1);
      // t is zero-based, so this is the key with Tag 2. It is hidden in mode 4 but keeps its
      // caption and Tag, which are checked above for hidden keys as well.
      if (mode == 4 && t == 1) {
        EXPECT_FALSE(keys[t]->isVisible());
      } else {
        EXPECT_EQ(keys[t]->toolTip(), mode == 4 ? kLuntHints[t] : kSr34Hints[t]);
      }
    }
  }
}

TEST_F(WindowTexts, EveryCodeButtonOfEveryPlan) {
  // One window goes through the modes in turn, so leftovers would show: button 27 is present in
  // modes 2 and 3 and must vanish in 4, while button 29 is absent until 4.
  for (const int mode : {2, 3, 4}) {
    Mode(mode);
    for (const CodeText& c : kCodeButtons) {
      if (c.mode != mode) continue;
      SCOPED_TRACE(std::to_string(mode) + " button " + std::to_string(c.button));
      const TFreeButton* b = form.PairButtons[c.button];
      // Compared for absent buttons too: hiding one is not enough, its caption must also be empty.
      EXPECT_EQ(b->Caption(), c.caption);
      EXPECT_EQ(b->isVisible(), *c.caption != 0);
      if (*c.caption != 0) {
        EXPECT_EQ(b->toolTip(), c.hint);
      }
    }
  }
}

// lunt-tones lists the same texts, and says what each circular call sends.
TEST(ListedTexts, CaptionsHintsAndCircularCallsAsThePlansGiveThem) {
  const test::Outcome r = test::Run({LUNT_TONES, "list"});
  ASSERT_EQ(r.status, 0);
  std::map<std::string, std::vector<std::string>> rows;  // "mode key" -> columns
  std::istringstream lines(r.out);
  // Splits the listing at tabs and files each row under its first two cells: a row starting with
  // "4", "code:1" becomes "4 code:1". Those cells stay in the row, so the caption is column 2, the
  // hint column 3 and the description of what is sent column 4. Lines with fewer than two cells
  // are skipped, and a repeated key keeps the last row.
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
    if (cells.size() >= 2) rows[cells[0] + " " + cells[1]] = cells;
  }
  for (const CodeText& c : kCodeButtons) {
    const std::string id = std::to_string(c.mode) + " code:" + std::to_string(c.button);
    SCOPED_TRACE(id);
    if (*c.caption == 0) {
      EXPECT_EQ(rows.count(id), 0u);
      continue;
    }
    // Must stop the test here: rows[id] on a missing id would insert an empty row, and reading its
    // column 2 would run past the end.
    ASSERT_EQ(rows.count(id), 1u);
    EXPECT_EQ(rows[id][2], c.caption);
    EXPECT_EQ(rows[id][3], c.hint);
  }
  // t is the Tag itself here, counted from 1, hence the t - 1 when indexing the tables.
  for (int t = 1; t <= 8; ++t) {
    for (const int mode : {2, 3, 4}) {
      const std::string id = std::to_string(mode) + " key:" + std::to_string(t);
      if (mode == 4 && t == 2) {
        EXPECT_EQ(rows.count(id), 0u);
        continue;
      }
      ASSERT_EQ(rows.count(id), 1u) << id;
      EXPECT_EQ(rows[id][2], kFunctionCaptions[t - 1]) << id;
      EXPECT_EQ(rows[id][3], mode == 4 ? kLuntHints[t - 1] : kSr34Hints[t - 1]) << id;
    }
  }
  // 430 Hz for 6400 samples, then the run's tones from number 1 for 12800 samples each.
  EXPECT_EQ(rows["1 circular:7"][2], "Циркуляр  2 / 7");
  // Six tones of 12800 samples and the opening 6400 make 83200.
  EXPECT_EQ(
      rows["1 circular:7"][4],
      "430 Hz for 6400, then 316, 430, 585, 795, 1080, 1470 Hz for 12800 each; 83200 samples");
  // Ten tones make 128000 + 6400 = 134400 samples.
  EXPECT_EQ(rows["1 circular:11"][4],
            "430 Hz for 6400, then 316, 430, 585, 795, 1080, 1470, 2000, 890, 1215, 1360 Hz for "
            "12800 each; 134400 samples");
  EXPECT_EQ(rows["1 grid:2-1"][2], "2 - 1");
  EXPECT_EQ(rows["1 grid:2-1"][3], "430/316");
  // The second tone takes the remaining 12800 samples, so a grid pair has the same tone lengths as
  // the start of a circular call.
  EXPECT_EQ(rows["1 grid:2-1"][4], "430 Hz then 316 Hz; 19200 samples, switch at 6400");
}

}  // namespace
}  // namespace lunt::ui
