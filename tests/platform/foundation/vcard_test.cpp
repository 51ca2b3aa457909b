/*
 * Tests for the vCard reader. Each test feeds text to readVCards, which returns either cards or a
 * VCardError carrying a line and a message. The two helpers turn a result into comparable strings.
 * Together the tests pin down which properties are kept and how their types are normalised. They
 * also cover how folds, quoted-printable text and charsets are undone, which line an error names,
 * and how an overlong logical line is cut while the lines after it are still counted.
 */
#include "platform/foundation/VCard.h"

#include <gtest/gtest.h>

using platform::readVCards;
using platform::VCardCard;
using platform::VCardError;

namespace {

// An error result is reported as a test failure and gives no cards, so the caller's size assertion
// fails instead of std::get throwing.
std::vector<VCardCard> cardsOf(platform::VCardReadResult result) {
    if (const auto* error = std::get_if<VCardError>(&result)) {
        ADD_FAILURE() << error->description();
        return {};
    }
    return std::get<std::vector<VCardCard>>(std::move(result));
}

// Each property as "NAME:value;type;type".
std::vector<std::string> linesOf(const VCardCard& card) {
    std::vector<std::string> lines;
    for (const auto& property : card.properties) {
        std::string line = property.name + ":" + property.value;
        // Types are appended in the order property.types() returns them, so comparisons also check
        // that order.
        for (const auto& type : property.types()) {
            line += ";" + type;
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace

TEST(VCardReader, CardsKeepEveryContactPropertyWithItsTypesInTheirOrder) {
    const std::string text =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nNICKNAME:Annie,Al\r\n"
        "TEL;TYPE=CELL:1\r\nitem1.TEL;TYPE=cell,pref:2\r\nTEL;TYPE=WORK;TYPE=FAX:3\r\n"
        "EMAIL;TYPE=INTERNET,HOME:a@home\r\nEMAIL:a@work\r\nN:Lee\\, Jr;Ann;;;\r\n"
        "PHOTO;ENCODING=b:AAAA\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\nVERSION:2.1\nTEL;PAGER:4\nEND:VCARD\n";
    const auto cards = cardsOf(readVCards(text));
    ASSERT_EQ(cards.size(), 2u);
    // Each card's line is that of its BEGIN. The second card's BEGIN is the 13th physical line,
    // after the first card's twelve, and CRLF and bare LF endings are counted alike.
    EXPECT_EQ(cards[0].line, 1);
    // The group goes, the escapes stay for the structured values; the photo stays as it
    // stands, for its reader to judge.
    EXPECT_EQ(linesOf(cards[0]),
              (std::vector<std::string>{"FN:Ann Lee", "NICKNAME:Annie,Al", "TEL:1;cell",
                                        "TEL:2;cell;pref", "TEL:3;work;fax",
                                        "EMAIL:a@home;internet;home", "EMAIL:a@work",
                                        "N:Lee\\, Jr;Ann;;;", "PHOTO:AAAA"}));
    EXPECT_EQ(cards[1].line, 13);
    EXPECT_EQ(linesOf(cards[1]), std::vector<std::string>{"TEL:4;pager"});
}

TEST(VCardReader, FoldsQuotedPrintableAndCharsetsAreUndone) {
    // The soft break "=\n" joins the two halves of the quoted-printable value before the charset
    // is applied.
    const std::string text = "BEGIN:VCARD\nVERSION:2.1\n"
                             "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=\n"
                             "=FCrgen\n"
                             "FN:Long\n  name\n"
                             "NOTE;CHARSET=ISO-8859-1:\xFC\xFF\n"
                             "END:VCARD\n";
    const auto cards = cardsOf(readVCards(text));
    ASSERT_EQ(cards.size(), 1u);
    // The fold "\n  name" drops the line break and one leading space, keeping the second space.
    EXPECT_EQ(linesOf(cards[0]), (std::vector<std::string>{"N:Müller;Jürgen", "FN:Long name"}));
}

TEST(VCardReader, ValuesSplitAtUnescapedSeparatorsOnly) {
    // Escaped separators don't split but are unescaped in the parts, "\n" becomes a newline, and
    // the trailing ";;" yields two empty fields.
    EXPECT_EQ(platform::splitVCardValue("Lee\\;Smith;Ann\\nB;;", ';'),
              (std::vector<std::string>{"Lee;Smith", "Ann\nB", "", ""}));
    // An unknown escape such as "\x" is left as it stands.
    EXPECT_EQ(platform::unescapedVCardValue("a\\,b\\\\c\\x"), "a,b\\c\\x");
}

TEST(VCardReader, MalformedTextIsReportedWithItsLine) {
    const std::string good = "BEGIN:VCARD\nVERSION:3.0\nFN:Zoë Müller\nEND:VCARD\n"; // lines 1-4
    struct Malformed {
        const char* name;
        std::string text;
        int line;
        std::string says;
    };
    const std::vector<Malformed> cases = {
        {"no END", good + "BEGIN:VCARD\nFN:Bob\nTEL:1\n", 5, "END:VCARD"},
        {"no colon", good + "BEGIN:VCARD\nFN:Bob\nTEL 1\nEND:VCARD\n", 7, ":"},
        {"outside a card", good + "FN:Stray\n", 5, "outside"},
        {"card inside a card", good + "BEGIN:VCARD\nFN:Bob\nBEGIN:VCARD\nEND:VCARD\n", 7, "line 5"},
        {"unknown version", good + "BEGIN:VCARD\nVERSION:9.9\nEND:VCARD\n", 6, "9.9"},
        {"damaged UTF-8 after a fold", good + "BEGIN:VCARD\nFN:B\n o\xFF\nEND:VCARD\n", 7, "UTF-8"},
        {"not a vCard", "hello\n", 1, ":"},
        {"a NUL", good + "BEGIN:VCARD\nFN:B" + std::string(1, '\0') + "\nEND:VCARD\n", 6, "NUL"},
        {"empty", " \r\n", 0, "empty"},
    };
    for (const auto& c : cases) {
        const auto result = readVCards(c.text);
        // ASSERT stops the whole test at the first case that does not fail.
        ASSERT_TRUE(std::holds_alternative<VCardError>(result)) << c.name;
        const auto& error = std::get<VCardError>(result);
        EXPECT_EQ(error.line, c.line) << c.name << ": " << error.description();
        EXPECT_NE(error.message.find(c.says), std::string::npos) << c.name << ": " << error.message;
    }
}

// A logical line is kept up to 64 KB, cut before a character; the rest of it (a note of
// megabytes on one line or folded into thousands, a quoted-printable value with soft breaks)
// is skipped, and the lines after it are read and counted as before.
TEST(VCardReader, ALongLineIsCutBeforeACharacterAndTheLinesAfterItAreReadAsBefore) {
    std::string name;
    // Each "é" is two UTF-8 bytes, so the 140,000 bytes exceed the 64 KB bound.
    for (int i = 0; i < 70000; ++i)
        name += "é";
    std::string folded = "NOTE:" + std::string(74, 'n');
    constexpr int kFolds = 2000;
    for (int i = 0; i < kFolds; ++i)
        folded += "\n " + std::string(74, 'n');
    std::string softBreaks = "X-LUMIQ-OTHER;ENCODING=QUOTED-PRINTABLE:";
    for (int i = 0; i < 2000; ++i)
        softBreaks += std::string(70, 'q') + "=\n";
    softBreaks += "end";
    const std::string text = "BEGIN:VCARD\nVERSION:3.0\nFN:" + name +
                             "\nNOTE:" + std::string(1 << 20, 'n') + "\n" + folded + "\n" +
                             softBreaks + "\nTEL:+1 555 0100\nEND:VCARD\n";
    const auto cards = cardsOf(readVCards(text));
    ASSERT_EQ(cards.size(), 1u);
    const auto lines = linesOf(cards[0]);
    // Only FN, X-LUMIQ-OTHER and TEL are expected; the two NOTE lines are not among them.
    ASSERT_EQ(lines.size(), 3u);
    // substr(3) drops "FN:".
    const std::string fn = lines[0].substr(3);
    EXPECT_GT(fn.size(), 60000u);
    EXPECT_LE(fn.size(), 64u * 1024);
    EXPECT_EQ(fn, name.substr(0, fn.size())) << "whole characters";
    // An even byte count means the cut fell between two-byte characters, never inside one.
    EXPECT_EQ(fn.size() % 2, 0u);
    // 14 is the length of "X-LUMIQ-OTHER:".
    EXPECT_EQ(lines[1].substr(0, 14 + 70), "X-LUMIQ-OTHER:" + std::string(70, 'q'))
        << "the soft breaks joined up to the bound";
    EXPECT_LE(lines[1].size(), 14u + 64 * 1024);
    EXPECT_EQ(lines[2], "TEL:+1 555 0100");

    // The lines skipped are counted: a damaged line after them is told by its own number.
    const auto damaged = readVCards("BEGIN:VCARD\nVERSION:3.0\n" + folded + "\n" + softBreaks +
                                    "\nTEL 1\nEND:VCARD\n");
    ASSERT_TRUE(std::holds_alternative<VCardError>(damaged));
    EXPECT_EQ(std::get<VCardError>(damaged).line, 2 + (1 + kFolds) + 2001 + 1);
}
