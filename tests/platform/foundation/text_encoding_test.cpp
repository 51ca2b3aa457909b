#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/VCard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::ContactFileText;
using platform::text_encoding::Utf8Conversion;

// The text as UTF-16LE with its mark; the text is ASCII or Latin-1 bytes, the first 256 code
// points of Unicode.
std::string latinAsUtf16(std::string_view text) {
    std::string wide = "\xFF\xFE";
    for (const char c : text) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

// A contacts file whose names carry no character set, read as the import reads it: a slice of
// a few hundred bytes at a time, the whole file guessed once. The text made UTF-8 (as a CSV
// file's is) and the cards' names, each with the encoding the reader names.
TEST(ContactFileEncoding, AFileIsReadByOneGuessThatPrefersLatinForLatinText) {
    const struct {
        const char* name;
        // The names in the file's bytes, and as they are meant.
        std::vector<std::string> names;
        std::vector<std::string> meant;
        std::string encoding;
        bool utf16 = false;
    } cases[] = {
        {"Latin-1 whose accented letters pair up as double-byte characters",
         {"Maria da Concei\xE7\xE3o", "Comunica\xE7\xF5"
                                      "es Lda",
          "Concei\xE7\xE3o Ltda"},
         {"Maria da Conceição", "Comunicações Lda", "Conceição Ltda"},
         "ISO-8859-1"},
        {"Latin-1 of other names besides",
         {"S\xF6ren N\xFC\xDF", "Maria da Concei\xE7\xE3o", "Jos\xE9 \xC1lvarez"},
         {"Sören Nüß", "Maria da Conceição", "José Álvarez"},
         "ISO-8859-1"},
        {"Windows-1252 with curly quotes",
         {"\x93Ren\xE9"
          "e\x94 O\x92"
          "Brien",
          "Caf\xE9 \x96 \x80 5"},
         {"“Renée” O’Brien", "Café – € 5"},
         "Windows-1252"},
        {"Shift_JIS",
         {"\x96\xBC\x96\xB3\x82\xB5", "\x93\x63\x92\x86 \x82\xB3\x82\xAD\x82\xE7",
          "\x82\xE4\x82\xA4\x82\xB1"},
         {"名無し", "田中 さくら", "ゆうこ"},
         "Shift_JIS"},
        {"UTF-8", {"Zoë Müller", "山田 太郎"}, {"Zoë Müller", "山田 太郎"}, "UTF-8"},
        {"UTF-16", {"Zo\xEB M\xFCller"}, {"Zoë Müller"}, "UTF-16LE", true},
    };
    for (const auto& c : cases) {
        std::string rows = "Name\n";
        std::string cards;
        std::string meantRows = "Name\n";
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            rows += c.names[i] + "\n";
            meantRows += c.meant[i] + "\n";
            cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + c.names[i] + "\r\nEND:VCARD\r\n";
        }
        if (c.utf16) {
            rows = latinAsUtf16(rows);
            cards = latinAsUtf16(cards);
        }

        ContactFileText text(rows, ContactFileText::Goal::Utf8);
        for (int step = 0; step < 1000 && !text.ready(); ++step) {
            const auto error = text.step(7);
            ASSERT_FALSE(error) << c.name << ": " << error->description();
        }
        ASSERT_TRUE(text.ready()) << c.name;
        EXPECT_EQ(text.text().substr(text.start()), meantRows) << c.name;
        EXPECT_EQ(text.encoding(), c.encoding) << c.name;

        platform::VCardReader reader(cards);
        std::vector<platform::VCardCard> read;
        for (int step = 0; step < 1000 && !reader.atEnd(); ++step) {
            const auto error = reader.read(read, 1, 7);
            ASSERT_FALSE(error) << c.name << ": " << error->description();
        }
        std::vector<std::string> names;
        for (const auto& card : read) {
            for (const auto& property : card.properties) {
                names.push_back(property.value);
            }
        }
        EXPECT_EQ(names, c.meant) << c.name << " (cards)";
        EXPECT_EQ(reader.encoding(), c.encoding) << c.name << " (cards)";
    }
}

// In a card file guessed Latin-1, a value that says its own character set is read by it, and
// the others by the file's guess, quoted-printable ones too.
TEST(ContactFileEncoding, AValueThatDeclaresItsCharsetKeepsIt) {
    const auto read = platform::readVCards(
        "BEGIN:VCARD\nVERSION:2.1\nFN:Maria da Concei\xE7\xE3o\nEND:VCARD\n"
        "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=UTF-8:Zoë\nEND:VCARD\n"
        "BEGIN:VCARD\nVERSION:2.1\nFN;ENCODING=QUOTED-PRINTABLE:Comunica=E7=F5es\nEND:VCARD\n");
    ASSERT_TRUE(std::holds_alternative<std::vector<platform::VCardCard>>(read));
    std::vector<std::string> names;
    for (const auto& card : std::get<std::vector<platform::VCardCard>>(read)) {
        names.push_back(card.properties.at(0).value);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Maria da Conceição", "Zoë", "Comunicações"}));
}

// A text whose UTF-8 is three times its bytes is converted a slice at a time into the room the
// first step made: no step copies what the steps before wrote.
TEST(ContactFileEncoding, AConversionThatGrowsTheTextNeverMovesIt) {
    const struct {
        const char* charset;
        std::string character;
        std::string meant;
    } cases[] = {
        {"Windows-1252", "\x93", "“"},
        {"Shift_JIS", "\xB1", "ｱ"},
        {"UTF-16LE", "\xAC\x20", "€"},
    };
    for (const auto& c : cases) {
        std::string bytes;
        while (bytes.size() < (256u << 10)) {
            bytes += c.character;
        }
        Utf8Conversion conversion(c.charset);
        ASSERT_TRUE(conversion.known()) << c.charset;
        ASSERT_EQ(conversion.step(bytes, 16 << 10), Utf8Conversion::Step::More) << c.charset;
        const char* const room = conversion.text().data();
        auto step = Utf8Conversion::Step::More;
        for (int slices = 0; slices < 100 && step == Utf8Conversion::Step::More; ++slices) {
            step = conversion.step(bytes, 16 << 10);
            EXPECT_EQ(conversion.text().data(), room) << c.charset << ", slice " << slices;
        }
        ASSERT_EQ(step, Utf8Conversion::Step::Done) << c.charset;
        const std::size_t characters = bytes.size() / c.character.size();
        EXPECT_EQ(conversion.text().size(), characters * c.meant.size()) << c.charset;
        EXPECT_EQ(conversion.text().substr(0, c.meant.size() * 2), c.meant + c.meant) << c.charset;
    }
}

} // namespace
