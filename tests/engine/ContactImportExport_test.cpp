/*
 * Checks the contact file readers and writers for CSV and vCard, and the engine's
 * importer-exporter that uses them, from parsing rules up to a signed-in session. The
 * contact_files functions are tested directly on strings for quoting, charsets, folding, size
 * limits and sliced reading. ContactImportExportTest signs in, seeds three demo contacts and
 * attaches an ImportRecorder as delegate. It then runs doImport and doExport and reads the answers
 * only after the main run loop has delivered them. Lower tests drive ContactStore staging and the
 * manager's beginImport, importStep and finishImport one WorkSlice at a time, and the corpus tests
 * run only when a folder of real files is found.
 */
#include "BuildPaths.h"
#include "EngineTestSupport.h"
#include "engine/ContactFileFormats.h"
#include "engine/ContactStore.h"
#include "engine/OVContactImporterExporter.h"
#include "engine/PhoneService.h"
#include "engine/SimulatedNetwork.h"
#include "platform/foundation/TextEncoding.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace engine_test;
namespace fs = std::filesystem;

namespace {

// Builds a ContactRecord in member order: name, fields, groups, and an empty last member. The last
// member is what other tests compare as the notes of values that were cut, refused or found no
// field; defaulting it keeps expected records short.
ContactRecord record(std::string name, std::vector<std::pair<std::string, std::string>> fields,
                     std::vector<std::string> groups = {}) {
    return ContactRecord{std::move(name), std::move(fields), std::move(groups), {}};
}

// Contacts whose text tries every escape of both formats.
std::vector<ContactRecord> trickyRecords() {
    // Each text pushes a writer to quote or escape: non-ASCII letters and an emoji, double quotes,
    // both delimiters, a trailing backslash, an embedded newline, group names holding ";" and ",",
    // and a URL with a comma. They serve as round-trip input and as import data.
    return {
        record("Zoë Müller",
               {{"firstName", "Zoë"},
                {"lastName", "Müller"},
                {"softphone", "sip:zoe@sip.example"},
                {"mobile", "+49 170 1234567"}},
               {"Friends"}),
        record("山田 太郎 🎉",
               {{"firstName", "太郎"},
                {"lastName", "山田"},
                {"jid", "taro@chat.example"},
                {"email", "taro@example.jp"}},
               {"Work", "日本"}),
        record("Smith, \"Bob\"; Jr.\\",
               {{"organization", "Acme; Tools, Inc."},
                {"work", "+1 (555) 0100"},
                {"softphone", "1234"},
                {"other", "line one\nline two"}},
               {"A;B", "C,D"}),
        record("Plain", {{"home", "5550000"},
                         {"fax", "5550001"},
                         {"pager", "5550002"},
                         {"web", "https://example.org/a,b"}}),
    };
}

// Parsing as a table: either the records or the error's line and a word of its message.
struct Malformed {
    const char* name;
    std::string text;
    // 1-based text line of the error. 0 marks errors that belong to the whole text, like the cut
    // UTF-16 and empty cases.
    int line;
    // A fragment the message must contain, so the wording around it may change without breaking
    // the table.
    const char* says;
};

// A success becomes line -1 and "no error", so both checks of a table row fail with a readable
// value instead of a bad variant access.
ContactFileError errorOf(const ContactParseResult& result) {
    const auto* error = std::get_if<ContactFileError>(&result);
    return error ? *error : ContactFileError{-1, "no error"};
}

// A failed parse adds a non-fatal failure that carries the error's description and returns no
// records. The caller's size assertion then stops the test with that cause already printed.
std::vector<ContactRecord> recordsOf(const ContactParseResult& result) {
    const auto* records = std::get_if<std::vector<ContactRecord>>(&result);
    if (!records) {
        ADD_FAILURE() << std::get<ContactFileError>(result).description();
        return {};
    }
    return *records;
}

TEST(ContactFiles, CsvReadsQuotedFieldsLineBreaksBomAndAliases) {
    // A UTF-8 byte-order mark, a CRLF header with a quoted column name, a column nobody maps and a
    // Groups column. The third text line is blank, and the last row has a value only in the
    // unmapped column, so it counts as having no data. That leaves three records from five data
    // lines.
    const std::string text = "\xEF\xBB\xBF"
                             "Full Name,E-mail Address,\"Mobile\",Unknown,Groups\r\n"
                             "\"Doe, Jane\",jane@example.com,+1 555,x,Work;Friends\r\n"
                             "\r\n"
                             "\"Say \"\"hi\"\"\",,,,\n"
                             "\"Two\r\nlines\",a@b.c\n"
                             ",,,ignored,\n";
    const auto records = recordsOf(contact_files::parseCSV(text));
    ASSERT_EQ(records.size(), 3u) << "blank rows and rows without data are skipped";
    // "Doe, Jane" keeps its comma because it is quoted. Fields come in column order (email, then
    // mobile), the unmapped "x" is dropped, and "Work;Friends" splits on ";" into two groups even
    // though the file's delimiter is ",".
    EXPECT_EQ(records[0], record("Doe, Jane", {{"email", "jane@example.com"}, {"mobile", "+1 555"}},
                                 {"Work", "Friends"}));
    // Doubled quotes inside a quoted field become one quote. The row has five fields like the
    // header, some empty.
    EXPECT_EQ(records[1].displayName, "Say \"hi\"");
    // A CRLF inside quotes is kept as a single "\n". This row has only two fields against a
    // five-column header: short rows are accepted, unlike long ones.
    EXPECT_EQ(records[2].displayName, "Two\nlines");

    // The header "Name;Email" holds no comma, so ";" is taken as the delimiter for every row.
    const auto semicolons = recordsOf(contact_files::parseCSV("Name;Email\nAnn;ann@x\n"));
    ASSERT_EQ(semicolons.size(), 1u) << "the header's delimiter is found";
    EXPECT_EQ(semicolons[0], record("Ann", {{"email", "ann@x"}}));

    // With no name column, the display name is first and last name joined by one space.
    const auto fallback = recordsOf(contact_files::parseCSV("First Name,Last Name\nAnn,Lee\n"));
    ASSERT_EQ(fallback.size(), 1u);
    EXPECT_EQ(fallback[0].displayName, "Ann Lee") << "a missing name is made of its parts";
}

TEST(ContactFiles, MalformedCsvIsReportedWithItsLine) {
    const std::vector<Malformed> cases = {
        {"unclosed quote", "Name,Email\nAnn,a@x\n\"Bob,b@x\nCid,c@x\n", 3, "never closed"},
        {"quote inside a field", "Name,Email\nAnn,a@x\nB\"ob,b@x\n", 3, "quote"},
        {"text after a closing quote", "Name,Email\nAnn,a@x\nCid,c@x\n\"Bob\"x,b@x\n", 4,
         "closing quote"},
        {"too many fields", "Name,Email\nAnn,a@x\nBob,b@x,extra\n", 3, "3 fields"},
        {"damaged UTF-8", "Name,Email\nZoë Müller,a@x\n\nB\xC3\x28,b@x\n", 4, "UTF-8"},
        {"cut UTF-16", std::string("\xFF\xFEN\0a\0m", 7), 0, "UTF-16"},
        {"no known column", "Foo,Bar\n1,2\n", 1, "header"},
        {"empty", "", 0, "empty"},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the others.
    for (const auto& c : cases) {
        const auto error = errorOf(contact_files::parseCSV(c.text));
        EXPECT_EQ(error.line, c.line) << c.name << ": " << error.description();
        EXPECT_NE(error.message.find(c.says), std::string::npos) << c.name << ": " << error.message;
    }
}

TEST(ContactFiles, VCardReadsEveryVersionsSpelling) {
    // The first card folds FN in the middle of a two-byte character: unfolding must join the bytes
    // before decoding for "José" to come out. The "item1." prefix is ignored, and the escaped
    // comma in CATEGORIES stays inside one group. The 4.0 card uses LF only, a quoted TYPE list
    // and a tel: URI. The 2.1 card uses quoted-printable with "=" soft line breaks.
    const std::string text =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jos\xC3\r\n \xA9 Smith\r\nN:Smith;Jos\xC3\xA9;;;\r\n"
        "TEL;TYPE=WORK,VOICE:+1 555 1\r\nTEL;TYPE=cell:+1 555 2\r\nTEL:+1 555 3\r\n"
        "item1.EMAIL;TYPE=INTERNET:jose@example.com\r\nIMPP:xmpp:jose@chat\r\n"
        "IMPP:sip:jose@sip\r\nCATEGORIES:Work,A\\,B\r\nNOTE:ignored\\, really\r\n"
        "END:VCARD\r\n"
        "\r\n"
        "BEGIN:VCARD\nVERSION:4.0\nFN:Ann\\nLee\nTEL;VALUE=uri;TYPE=\"cell,voice\":tel:+44\n"
        "TEL;TYPE=home;TYPE=fax:+45\nEND:VCARD\n"
        "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BC=\nller;J=\n"
        "=C3=BCrgen\nTEL;CELL:0170\nEND:VCARD\n";
    const auto records = recordsOf(contact_files::parseVCard(text));
    ASSERT_EQ(records.size(), 3u);
    // Fields follow property order. TYPE=WORK,VOICE maps to work, lower-case cell to mobile, an
    // untyped TEL to other. The xmpp: scheme is stripped for jid while sip: stays in the softphone
    // value. NOTE gives no field.
    EXPECT_EQ(records[0], record("José Smith",
                                 {{"lastName", "Smith"},
                                  {"firstName", "José"},
                                  {"work", "+1 555 1"},
                                  {"mobile", "+1 555 2"},
                                  {"other", "+1 555 3"},
                                  {"email", "jose@example.com"},
                                  {"jid", "jose@chat"},
                                  {"softphone", "sip:jose@sip"}},
                                 {"Work", "A,B"}));
    // "\n" in FN becomes a real newline. The tel: scheme is dropped, and of two TYPE parameters
    // home and fax, the number lands in fax.
    EXPECT_EQ(records[1], record("Ann\nLee", {{"mobile", "+44"}, {"fax", "+45"}}));
    // No FN here, so the display name is built from N as first name, space, last name, after the
    // soft breaks rejoin "M=C3=BC=\nller" into one word.
    EXPECT_EQ(records[2],
              record("Jürgen Müller",
                     {{"lastName", "Müller"}, {"firstName", "Jürgen"}, {"mobile", "0170"}}))
        << "2.1 quoted-printable with soft line breaks";
}

// Cards as older phones, mail programs and other systems write them: each gives one contact
// whose name (and, where given, one field) is as the writer meant it.
TEST(ContactFiles, VCardsInEveryCharsetAndLineEndAreReadAsMeant) {
    // Wraps lines in BEGIN, VERSION and END with the chosen line end. "A\nB" with end "\r\n" gives
    // "A\r\nB\r\n" inside the envelope. A final "\n" in lines adds no empty line, because start
    // then equals the size and the loop stops.
    const auto card = [](std::string version, std::string lines, std::string end = "\n") {
        std::string text = "BEGIN:VCARD" + end + "VERSION:" + version + end;
        std::size_t start = 0;
        while (start < lines.size()) {
            auto stop = lines.find('\n', start);
            text += lines.substr(start, stop - start) + end;
            start = stop == std::string::npos ? lines.size() : stop + 1;
        }
        return text + "END:VCARD" + end;
    };
    // Widens each ASCII byte to two: zero after it for little-endian, before it for big-endian.
    // The optional byte-order mark comes first, so "Ann" little-endian without a mark is
    // "A\0n\0n\0".
    const auto utf16 = [](std::string_view ascii, bool bigEndian, bool mark) {
        std::string out = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
        for (char c : ascii) {
            out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        }
        return out;
    };
    // Each row gives a card text, the display name it must yield and optionally one field that
    // must hold a value; an empty field name means only the name is checked.
    const struct {
        const char* name;
        std::string text;
        std::string displayName;
        std::pair<std::string, std::string> field;
    } cases[] = {
        {"Latin-1 quoted-printable",
         card("2.1", "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen\n"
                     "FN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:J=FCrgen M=FCller"),
         "Jürgen Müller",
         {"lastName", "Müller"}},
        {"Windows-1252 quoted-printable",
         card("2.1", "FN;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:Ren=E9e =93Ren=94 =80"),
         "Renée “Ren” €",
         {}},
        {"bare QUOTED-PRINTABLE parameter",
         card("2.1", "FN;CHARSET=UTF-8;QUOTED-PRINTABLE:Jos=C3=A9\nTEL;WORK;QUOTED-PRINTABLE:=31"),
         "José",
         {"work", "1"}},
        {"Shift-JIS quoted-printable",
         card("2.1", "FN;CHARSET=SHIFT_JIS;ENCODING=QUOTED-PRINTABLE:=96=BC=96=B3=82=B5"),
         "名無し",
         {}},
        {"8-bit file by the charset it declares",
         card("2.1", "FN:S\xF6ren\nLABEL;CHARSET=ISO-8859-15;QUOTED-PRINTABLE:=A4"),
         "Sören",
         {}},
        {"8-bit file declaring nothing", card("3.0", "FN:S\xF6ren N\xFC\xDF"), "Sören Nüß", {}},
        {"quoted-printable Latin-1 declaring nothing",
         card("2.1", "FN;ENCODING=QUOTED-PRINTABLE:Iksi=F1ski"),
         "Iksiñski",
         {}},
        {"bad bytes in a property not read",
         card("3.0", "FN:Zoë Müller\nX-NOTE:\xFF\xFE\nEMAIL:zoe@example.com"),
         "Zoë Müller",
         {"email", "zoe@example.com"}},
        {"CR CR LF line ends with folds",
         card("3.0", "FN:Ann\n  Lee\nTEL;TYPE=CELL:+1\n 555", "\r\r\n"),
         "Ann Lee",
         {"mobile", "+1555"}},
        {"lone CR inside a value",
         card("3.0", "FN:Ann\nNOTE:one\rtwo\nEMAIL:a@x"),
         "Ann",
         {"email", "a@x"}},
        {"lone CR line ends", card("3.0", "FN:Ann\nEMAIL:a@x", "\r"), "Ann", {"email", "a@x"}},
        {"VERSION:4", card("4", "FN:Ann"), "Ann", {}},
        {"UTF-16LE with a mark", utf16(card("3.0", "FN:Ann"), false, true), "Ann", {}},
        {"UTF-16BE without a mark", utf16(card("3.0", "FN:Ann"), true, false), "Ann", {}},
    };
    // Each text must yield exactly one card.
    for (const auto& c : cases) {
        const auto records = recordsOf(contact_files::parseVCard(c.text));
        ASSERT_EQ(records.size(), 1u) << c.name;
        EXPECT_EQ(records[0].displayName, c.displayName) << c.name;
        // A field that is missing compares as "(none)", so the failure shows what was absent
        // rather than dereferencing null.
        if (!c.field.first.empty()) {
            const auto* value = records[0].field(c.field.first);
            EXPECT_EQ(value ? *value : "(none)", c.field.second) << c.name;
        }
        // Whatever the input encoding, every stored value must come out as UTF-8. This catches a
        // charset applied to the name but not to the other fields.
        for (const auto& [name, value] : records[0].fields) {
            EXPECT_TRUE(platform::text_encoding::isUtf8(value)) << c.name << ": " << name;
        }
    }
}

// The exports of the common mail programs, and text in 8-bit and 16-bit encodings.
TEST(ContactFiles, CsvExportsOfMailProgramsMapTheirColumns) {
    // Column sets of common mail-program exports. In the first, each row has one more, empty,
    // field than the header, and it is accepted. A value whose field is already taken goes into
    // the last member as "field value": in the third case the second business phone "2" and the
    // primary phone "3" become "work 2" and "other 3". This is because work and other already hold
    // "1" and the second e-mail.
    const struct {
        const char* name;
        std::string text;
        ContactRecord expected;
    } cases[] = {
        {"Thunderbird, one trailing empty field more than the header",
         "First Name,Last Name,Display Name,Primary Email,Secondary Email,Mobile Number,"
         "Pager Number,Web Page 1\r\nAnn,Lee,Ann Lee,a@x,b@x,1,2,w,\r\n",
         ContactRecord{"Ann Lee",
                       {{"firstName", "Ann"},
                        {"lastName", "Lee"},
                        {"email", "a@x"},
                        {"other", "b@x"},
                        {"mobile", "1"},
                        {"pager", "2"},
                        {"web", "w"}},
                       {},
                       {}}},
        {"Google, typed and multi-valued",
         "Name,E-mail 1 - Type,E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,"
         "Phone 2 - Value,Organization 1 - Name,Group Membership\n"
         "Ann,* Home,a@x ::: b@x,Mobile,1,Work Fax,2,Acme,* My Contacts ::: Friends\n",
         ContactRecord{"Ann",
                       {{"email", "a@x"},
                        {"other", "b@x"},
                        {"mobile", "1"},
                        {"fax", "2"},
                        {"organization", "Acme"}},
                       {"My Contacts", "Friends"},
                       {}}},
        {"Outlook, what finds no field is said",
         "First Name,Last Name,E-mail Address,E-mail Display Name,E-mail 2 Address,"
         "Business Phone,Business Phone 2,Primary Phone,Home Phone\n"
         "Ann,Lee,a@x,Ann Lee (a@x),b@x,1,2,3,4\n",
         ContactRecord{"Ann Lee",
                       {{"firstName", "Ann"},
                        {"lastName", "Lee"},
                        {"email", "a@x"},
                        {"other", "b@x"},
                        {"work", "1"},
                        {"home", "4"}},
                       {},
                       {"work 2", "other 3"}}},
        {"only an e-mail column", "Primary Email\na@x\n",
         ContactRecord{"a@x", {{"email", "a@x"}}, {}, {}}},
        {"Shift-JIS", "Name,Email\n\x96\xBC\x96\xB3\x82\xB5,a@x\n",
         ContactRecord{"名無し", {{"email", "a@x"}}, {}, {}}},
        {"Windows-1252 that would pass for Shift-JIS",
         "Name,Email\nRen\xE9"
         "e \x93R\x94,a@x\n",
         ContactRecord{"Renée “R”", {{"email", "a@x"}}, {}, {}}},
        {"UTF-16LE", std::string("\xFF\xFEN\0a\0m\0e\0\n\0A\0n\0n\0\n\0", 20),
         ContactRecord{"Ann", {}, {}, {}}},
    };
    // Records are compared whole, notes included, so a mapping change shows up as a difference in
    // the expected list.
    for (const auto& c : cases) {
        const auto records = recordsOf(contact_files::parseCSV(c.text));
        ASSERT_EQ(records.size(), 1u) << c.name;
        EXPECT_EQ(records[0], c.expected) << c.name;
    }
}

TEST(ContactFiles, MalformedVCardIsReportedWithItsLine) {
    // The card reader's errors come through with their lines.
    const auto error = errorOf(contact_files::parseVCard(
        "BEGIN:VCARD\nVERSION:3.0\nFN:Zoe\nEND:VCARD\nBEGIN:VCARD\nFN:Bob\nTEL 1\nEND:VCARD\n"));
    // The second card has no VERSION and is read until "TEL 1", the seventh line of the whole
    // text, which has no colon.
    EXPECT_EQ(error.line, 7) << error.description();
    EXPECT_EQ(error.description(), "line 7: the line has no \":\" between name and value");
}

// A file's values longer than a contact keeps are cut at a character, and a photo that is no
// picture is refused; each is noted for the import to say. A real picture, or a link to one,
// is passed over quietly, as before: contacts take no picture from a file.
TEST(ContactFiles, LongValuesAreCutAndAPhotoThatIsNoPictureIsRefused) {
    // More than the limit the notes call 1 KB, in one-byte characters.
    const std::string twoKB(2048, 'n');
    // 600 two-byte characters: the cut cannot fall between a character's bytes.
    std::string accents;
    // 600 copies of a two-byte character, 1200 bytes. Whatever the exact limit, a cut through a
    // character's two bytes would leave invalid UTF-8, which the isUtf8 check on the name catches.
    for (int i = 0; i < 600; ++i)
        accents += "é";
    // Each card has the short name "Ann", so only the property under test can be cut or refused.
    const auto card = [](const std::string& lines) {
        return "BEGIN:VCARD\nVERSION:3.0\nFN:Ann\n" + lines + "END:VCARD\n";
    };
    // The expected notes for each card. Only pictures that do not decode to an image are noted; a
    // real image or a link yields no note and no field.
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> refused;
    } cases[] = {
        {"a long name",
         "BEGIN:VCARD\nVERSION:3.0\nFN:" + twoKB + "\nEND:VCARD\n",
         {"name cut to 1 KB"}},
        {"a long name of accents",
         "BEGIN:VCARD\nVERSION:3.0\nFN:" + accents + "\nEND:VCARD\n",
         {"name cut to 1 KB"}},
        {"a long address", card("EMAIL:" + twoKB + "@example.com\n"), {"email cut to 1 KB"}},
        {"a long group", card("CATEGORIES:Work," + twoKB + "\n"), {"group cut to 1 KB"}},
        {"noise as base64",
         card("PHOTO;ENCODING=b;TYPE=JPEG:AAAAq83b7xMgQ2lt\n"),
         {"photo not an image"}},
        {"text as a picture",
         card("PHOTO:data:text/plain;base64,aGVsbG8=\n"),
         {"photo not an image"}},
        {"no base64 at all", card("PHOTO;ENCODING=b:%%%not base64%%%\n"), {"photo not an image"}},
        {"a JPEG", card("PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQ==\n"), {}},
        {"a PNG of 2.1", card("PHOTO;PNG;ENCODING=BASE64:iVBORw0KGgoAAAANSUhEUg==\n\n"), {}},
        {"a PNG address", card("PHOTO:data:image/png;base64,iVBORw0KGgoAAAANSUhEUg==\n"), {}},
        {"a link", card("PHOTO;VALUE=uri:https://example.com/ann.jpg\n"), {}},
    };
    // Checks the notes and bounds the name, every field and every group by maximumValueBytes, so
    // any value the reader forgot to cut would exceed it.
    for (const auto& c : cases) {
        const auto records = recordsOf(contact_files::parseVCard(c.text));
        ASSERT_EQ(records.size(), 1u) << c.name;
        const ContactRecord& r = records.front();
        // The notes must match exactly, so a real picture or a link must add none.
        EXPECT_EQ(r.refused, c.refused) << c.name;
        EXPECT_LE(r.displayName.size(), ContactRecord::maximumValueBytes) << c.name;
        EXPECT_TRUE(platform::text_encoding::isUtf8(r.displayName)) << c.name;
        for (const auto& [field, value] : r.fields)
            EXPECT_LE(value.size(), ContactRecord::maximumValueBytes) << c.name << " " << field;
        for (const auto& group : r.groups)
            EXPECT_LE(group.size(), ContactRecord::maximumValueBytes) << c.name;
    }
}

// The fields in name order: each format writes them in an order of its own.
std::vector<ContactRecord> sorted(std::vector<ContactRecord> records) {
    // Sorts fields by name and then value within each record, leaving the records in their order.
    // Formats write fields in their own order, so comparing without this would fail on order
    // alone.
    for (auto& r : records) {
        std::sort(r.fields.begin(), r.fields.end());
    }
    return records;
}

TEST(ContactFiles, BothFormatsGiveBackWhatTheyWrote) {
    const auto records = sorted(trickyRecords());
    // CSV holds all records in one file, so the whole list round-trips at once.
    EXPECT_EQ(sorted(recordsOf(contact_files::parseCSV(contact_files::writeCSV(records)))),
              records);
    // writeVCard writes a single card, so each contact is written and read back alone.
    for (const auto& contact : records) {
        const std::string card = contact_files::writeVCard(contact);
        EXPECT_EQ(sorted(recordsOf(contact_files::parseVCard(card))),
                  std::vector<ContactRecord>{contact})
            << card;
    }
}

TEST(ContactFiles, AQuotedPrintableNulIsNoTextAndTheCardsExportReadsBack) {
    // A quoted-printable "=00" decodes to a NUL byte. In the first card it sits in a name and a
    // number; in the second it makes the whole FN, leaving N to supply the name.
    const std::string cards[] = {
        "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;ENCODING=QUOTED-PRINTABLE:Ada=00 Lovelace\r\n"
        "TEL;QUOTED-PRINTABLE:=001234\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=00=00\r\n"
        "N:Lovelace;Ada\r\nEND:VCARD\r\n",
    };
    for (const auto& card : cards) {
        const auto records = recordsOf(contact_files::parseVCard(card));
        ASSERT_EQ(records.size(), 1u) << card;
        const ContactRecord& record = records.front();
        // No NUL may reach a name or field, since a NUL in stored text would not survive export.
        EXPECT_EQ(record.displayName.find('\0'), std::string::npos) << card;
        for (const auto& [name, value] : record.fields)
            EXPECT_EQ(value.find('\0'), std::string::npos) << name;
        // What was imported must be written and read back unchanged.
        const std::string exported = contact_files::writeVCard(record);
        EXPECT_EQ(recordsOf(contact_files::parseVCard(exported)),
                  std::vector<ContactRecord>{record})
            << exported;
    }
    // The NUL is dropped rather than replaced, so the first and last name stay joined by their own
    // single space.
    EXPECT_EQ(recordsOf(contact_files::parseVCard(cards[0])).front().displayName, "Ada Lovelace");
}

TEST(ContactFiles, VCardLinesAreFoldedAt75OctetsBetweenCharacters) {
    std::string longName;
    // 40 groups of a two-, a three- and a four-byte character, 360 bytes, so folds have many
    // chances to fall inside a character.
    for (int i = 0; i < 40; ++i) {
        longName += "é日🎉";
    }
    // A 212-byte address tests folding of a plain ASCII value too.
    const auto contact = record(longName, {{"email", std::string(200, 'a') + "@example.com"}});
    const std::string card = contact_files::writeVCard(contact);
    std::size_t start = 0;
    // Walks the card line by line on CRLF. A missing CRLF at the end stops the test, as the search
    // would otherwise never advance.
    while (start < card.size()) {
        const auto end = card.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "every line ends in CRLF";
        const std::string line = card.substr(start, end - start);
        // The 75 counts bytes, not characters, including the leading space of a continuation line.
        EXPECT_LE(line.size(), 75u);
        // A fold never cuts a character: each line is valid UTF-8 by itself.
        EXPECT_TRUE(platform::text_encoding::isUtf8(line)) << line;
        // Skips the two bytes of the CRLF.
        start = end + 2;
    }
    // Folded lines must unfold back to the same name and address.
    EXPECT_EQ(recordsOf(contact_files::parseVCard(card)), std::vector<ContactRecord>{contact});
}

TEST(ContactFiles, FileNamesOfCardsAreSafe) {
    // A "/" in a name would make a path, so it becomes "_".
    EXPECT_EQ(contact_files::vCardFileName(record("Ann/Lee", {})), "Ann_Lee.vcf");
    // A name that is a parent-directory reference gives "contact.vcf" instead.
    EXPECT_EQ(contact_files::vCardFileName(record("..", {})), "contact.vcf");
    // Non-ASCII letters and spaces are kept as they are.
    EXPECT_EQ(contact_files::vCardFileName(record("山田 🎉", {})), "山田 🎉.vcf");
}

// Hears the importer-exporter's answers.
class ImportRecorder : public OVContactImporterExporterPro {
public:
    // Each final answer is kept as "success:N" or "failure". answered() clears and returns this
    // list per request.
    void ovieSuccess(int count) override { answers.push_back("success:" + std::to_string(count)); }
    void ovieFailure() override { answers.push_back("failure"); }
    // Folder and file progress is kept as "done/total", for example "2/3" after the second of
    // three files.
    void ovieProgress(int done, int total) override {
        progress.push_back(std::to_string(done) + "/" + std::to_string(total));
    }
    // The fractions reported while an import is written. A value below 1 means writing is under
    // way; the cancel test relies on this.
    void ovieSaveProgress(double fraction) override { written.push_back(fraction); }
    std::vector<std::string> answers;
    std::vector<std::string> progress;
    std::vector<double> written;
};

// Each test starts signed in with three demo contacts and the recorder attached, so counts and
// names start from known values.
class ContactImportExportTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        startSession();
        // The list holds three of the demo's contacts, so that counts stay small.
        std::vector<ContactRecord> three;
        // Takes only three named contacts from the simulated network's list for "alice", copying
        // their fields into the record's field list.
        for (const auto& config : SimulatedNetwork::fromMainBundle()->contactsFor("alice")) {
            if (config.displayName == "Dave Dunn" || config.displayName == "Erin Evans" ||
                config.displayName == "Frank Ford") {
                three.push_back({config.displayName,
                                 {config.fields.begin(), config.fields.end()},
                                 config.groups,
                                 {}});
            }
        }
        // Passing true replaces whatever list the session started with, so exactly these three
        // remain, as the assertion on the count checks.
        ASSERT_EQ(std::get<int>(contacts()->importRecords(three, true, std::nullopt)), 3);
        // Attached after the seeding, so the recorder hears only the tests' own requests.
        attach();
    }
    // The recorder is a member of the fixture, so it is detached before the engine's teardown.
    void TearDown() override {
        importer()->removeDelegate(&recorder);
        EngineTest::TearDown();
    }
    void attach() { importer()->setDelegate(&recorder); }
    // Looked up on each call rather than kept, because restart() makes a new session and the
    // earlier objects may no longer be the current ones.
    static std::shared_ptr<OVContactImporterExporter> importer() {
        return engine().phoneService()->getContactImporterExporter();
    }
    static std::shared_ptr<OVContactManager> contacts() {
        return engine().phoneService()->getContactManager();
    }
    // The display names in list order, the order the other tests compare against.
    static std::vector<std::string> names() {
        std::vector<std::string> result;
        for (const auto& contact : contacts()->allContacts()) {
            result.push_back(contact->displayName());
        }
        return result;
    }
    // Runs the request and answers what the delegate heard.
    std::vector<std::string> answered() {
        // Cleared first so that only this request's answer is returned. The answer arrives through
        // the main loop, hence settle() before reading.
        recorder.answers.clear();
        settle();
        return recorder.answers;
    }
    // Wraps doImport, whose arguments in order are the format, the path, an empty string, force
    // presence on, force presence off, and erase existing.
    std::vector<std::string> import(const fs::path& file, int format, bool erase = false,
                                    bool forceOn = false, bool forceOff = false) {
        importer()->doImport(format, file.string(), "", forceOn, forceOff, erase);
        return answered();
    }
    std::vector<std::string> exportTo(const fs::path& path, int format) {
        importer()->doExport(format, path.string());
        return answered();
    }
    // Signs out and in again on the same settings folder, as after a restart.
    void restart() {
        // Detached before the reset, then attached to the new session's importer.
        importer()->removeDelegate(&recorder);
        // Resets the startup singleton and points the new session at the same settings folder, so
        // the store on disk is read afresh as at a real restart.
        StartupService::resetInstance();
        engine().phoneService()->setUserSettingFolder(settingsFolder);
        startSession();
        attach();
    }

    static constexpr int CSV = OVContactImporterExporter::formatCSV;
    static constexpr int VCARD = OVContactImporterExporter::formatVCard;
    // Kept across requests; tests clear its lists themselves where counts matter.
    ImportRecorder recorder;
};

// In the order of their groups: Friends (Dave, Frank), then Work (Erin).
const std::vector<std::string> kDemo = {"Dave Dunn", "Frank Ford", "Erin Evans"};

TEST_F(ContactImportExportTest, ImportedContactsJoinTheListAndOutliveARestart) {
    ASSERT_EQ(names(), kDemo);
    writeFile(tmp / "in.csv", contact_files::writeCSV(trickyRecords()));
    // Called directly instead of through import() to check that no answer comes synchronously.
    importer()->doImport(CSV, (tmp / "in.csv").string(), "", false, false, false);
    EXPECT_TRUE(recorder.answers.empty()) << "the answer comes later, through the main loop";
    // The four tricky records. The three demo contacts remain, making seven.
    EXPECT_EQ(answered(), std::vector<std::string>{"success:4"});
    EXPECT_EQ(importer()->lastError(), "");
    EXPECT_EQ(names().size(), 7u);
    // The jid finds exactly one contact, the CJK one, and its groups come back in the file's
    // order.
    const auto tokyo = contacts()->lookup("", "taro@chat.example", "");
    ASSERT_EQ(tokyo.size(), 1u);
    EXPECT_EQ(tokyo[0]->displayName(), "山田 太郎 🎉");
    std::vector<std::string> groups;
    for (const auto& group : tokyo[0]->parentEntities()) {
        groups.push_back(group->displayName());
    }
    EXPECT_EQ(groups, (std::vector<std::string>{"Work", "日本"}));

    // After the session is rebuilt, the seven contacts are read from the store.
    restart();
    EXPECT_EQ(names().size(), 7u) << "the store keeps them";
    // Compares the last record after sorting fields, since the store may keep fields in another
    // order.
    EXPECT_EQ(sorted(contacts()->contactRecords()).back(), sorted(trickyRecords()).back());

    // The same file again adds nothing, because each contact already present is recognised.
    EXPECT_EQ(import(tmp / "in.csv", CSV), std::vector<std::string>{"success:0"})
        << "contacts already there are not added twice";
    EXPECT_EQ(names().size(), 7u);
}

// The contacts of a long file are written across passes of the main loop and kept only whole:
// an import cancelled while they are written (replacing the list, or adding to it) leaves the
// list and the store as they were, also after a restart; the same import not cancelled brings
// every card. A pass does 100 cards at most, whatever the machine's speed.
TEST_F(ContactImportExportTest, AnImportCancelledWhileWrittenKeepsNothingOfIt) {
    // 1200 small cards, enough to need many passes at 100 contacts a pass.
    std::string text;
    for (int i = 0; i < 1200; ++i)
        text += "BEGIN:VCARD\nVERSION:3.0\nFN:Person " + std::to_string(i) +
                "\nTEL:+1 555 " + std::to_string(100000 + i) + "\nEND:VCARD\n";
    writeFile(tmp / "many.vcf", text);
    // Zero time and 100 items a pass, so the number of passes depends on the count rather than on
    // the machine's speed.
    importer()->setPace({std::chrono::steady_clock::duration::zero(), 100});
    auto& loop = platform::RunLoop::main();
    // First replacing the list, then adding to it; both must leave the list untouched.
    for (const bool erase : {true, false}) {
        recorder.answers.clear();
        recorder.written.clear();
        importer()->doImport(VCARD, (tmp / "many.vcf").string(), "", false, false, erase);
        // Runs single passes until an answer comes. The cap turns a hang into a failure.
        for (int pass = 0; pass < 100000 && recorder.answers.empty(); ++pass) {
            loop.runMode(platform::DefaultRunLoopMode, loop.now());
            // The written fraction below 1 means contacts are being written but not published, the
            // moment the cancel must undo.
            if (!recorder.written.empty() && recorder.written.back() < 1) {
                EXPECT_EQ(names(), kDemo) << "nothing shows while it is written";
                // The cancel is sent on every pass that sees writing under way, so it lands before
                // publishing.
                importer()->cancelImport();
            }
        }
        // Proves writing had begun, so the cancel really came mid-write and not before.
        EXPECT_FALSE(recorder.written.empty()) << erase;
        EXPECT_EQ(recorder.answers, std::vector<std::string>{"failure"}) << erase;
        EXPECT_EQ(importer()->lastError(), "the import was cancelled; no contact was imported");
        EXPECT_EQ(names(), kDemo) << erase;
    }
    // A restart reads only the store, so staged rows that were kept would show up here.
    restart();
    EXPECT_EQ(names(), kDemo) << "nor is any of it kept";
    // The same file not cancelled brings every card.
    EXPECT_EQ(import(tmp / "many.vcf", VCARD), std::vector<std::string>{"success:1200"});
    restart();
    // 3 demo contacts plus 1200 imported.
    EXPECT_EQ(names().size(), 1203u);
}

// The store's side of an import, a slice of 100 rows at a time: a published import reads whole
// at once (also when the process ends before its rows are moved, and then at the next open),
// its rows are moved and the rows it replaces deleted by slices; a discarded import's rows, and
// those an import cut short by the end of the process left, are deleted by slices, the list
// untouched.
TEST_F(ContactImportExportTest, TheStoreMovesAndDeletesAnImportsRowsASliceAtATime) {
    // Builds count new contacts with a work phone equal to their index. Names are prefix plus
    // index, so "New 3-" and 7 give "New 3-7".
    const auto newContacts = [](int count, const std::string& prefix) {
        std::vector<ContactStore::NewContact> add;
        for (int i = 0; i < count; ++i) {
            add.push_back({{prefix + std::to_string(i), {{"workPhone", std::to_string(i)}}, {}, {}},
                           false});
        }
        return add;
    };
    // The list as the store reads it for the account "ann", in its own order.
    const auto namesOf = [](const ContactStore& store) {
        std::vector<std::string> result;
        for (const auto& contact : store.contacts("ann")) {
            result.push_back(contact.record.displayName);
        }
        return result;
    };
    // 100 rows a slice, which the tests check with slice.done().
    const WorkPace pace{std::chrono::steady_clock::duration::zero(), 100};
    // The slices tidy takes until none is left, each checked to change 100 rows at most.
    const auto tidySlices = [&](ContactStore& store) {
        int slices = 0;
        // Slices until the store reports nothing left; the cap of 1000 makes a store that never
        // finishes fail rather than loop.
        while (store.untidy() && slices < 1000) {
            WorkSlice slice(pace);
            store.tidy(slice);
            EXPECT_LE(slice.done(), 100u);
            ++slices;
        }
        return slices;
    };
    // Adding first, then replacing, each on its own database file.
    for (const bool erase : {false, true}) {
        SCOPED_TRACE(erase ? "replacing" : "adding");
        const fs::path file = tmp / (erase ? "replace.sqlite" : "add.sqlite");
        ContactStore store;
        ASSERT_EQ(store.open(file), std::nullopt);
        // The three "Old" rows are the list an import adds to or replaces.
        ASSERT_EQ(store.write("ann", newContacts(3, "Old "), false), std::nullopt);
        std::string staging;
        // beginImport fills staging with the name the later staging calls use.
        ASSERT_EQ(store.beginImport("ann", staging), std::nullopt);
        // 12 chunks of 100, 1200 staged rows.
        for (int chunk = 0; chunk < 12; ++chunk) {
            ASSERT_EQ(store.stageImport(staging, newContacts(100, "New " + std::to_string(chunk) + "-")),
                      std::nullopt);
        }
        // Staged rows stay out of the list until published.
        EXPECT_EQ(namesOf(store).size(), 3u) << "nothing staged is read";
        // Publishing only marks the import. Its rows are moved afterwards by tidy slices, which is
        // why the count stays 1200.
        ASSERT_EQ(store.publishImport("ann", staging, erase), std::nullopt);
        EXPECT_EQ(store.stagedRows(), 1200) << "publishing moves no row";
        // A few slices, then the process ends.
        for (int slice = 0; slice < 3; ++slice) {
            WorkSlice some(pace);
            store.tidy(some);
        }
        // Three slices of at most 100 cannot move all 1200 rows, so some are still staged when the
        // store closes.
        EXPECT_GT(store.stagedRows(), 0);
        // Closing here stands for the process ending mid-tidy.
        store.close();
        ASSERT_EQ(store.open(file), std::nullopt);
        const auto names = namesOf(store);
        // The reopened store reads the published import whole: 1200 when it replaced the old rows,
        // 1200 + 3 when added. The reopen leaves no staged rows.
        ASSERT_EQ(names.size(), erase ? 1200u : 1203u);
        // The first row tells which: the old list comes first when added to, and the import's
        // first row when it replaced it.
        EXPECT_EQ(names.front(), erase ? "New 0-0" : "Old 0");
        EXPECT_EQ(names.back(), "New 11-99");
        EXPECT_EQ(store.stagedRows(), 0);

        // Discarded, and cut short by the end of the process: deleted by slices.
        ASSERT_EQ(store.beginImport("ann", staging), std::nullopt);
        // 1000 rows, so deleting them takes at least 10 slices of 100.
        ASSERT_EQ(store.stageImport(staging, newContacts(1000, "Gone ")), std::nullopt);
        // A discarded import leaves rows to delete; tidySlices deletes them a slice at a time.
        store.discardImport(staging);
        EXPECT_GE(tidySlices(store), 10);
        EXPECT_EQ(store.stagedRows(), 0);
        ASSERT_EQ(store.beginImport("ann", staging), std::nullopt);
        // This import is never published or discarded, as when the process ends before the import
        // is done.
        ASSERT_EQ(store.stageImport(staging, newContacts(1000, "Cut ")), std::nullopt);
        store.close();
        ASSERT_EQ(store.open(file), std::nullopt);
        // The open leaves the 1000 rows for tidy to delete a slice at a time.
        EXPECT_EQ(store.stagedRows(), 1000) << "the opening deletes nothing itself";
        EXPECT_GE(tidySlices(store), 10);
        EXPECT_EQ(store.stagedRows(), 0);
        // The discarded and cut imports never reached the list: it equals the one read after the
        // publish.
        EXPECT_EQ(namesOf(store), names);
    }
}

// A CSV file read a few bytes and one row at a time gives what it gives read whole, the same
// records or the same error, wherever the reads end (inside a quoted line break, a doubled quote
// or a CRLF).
TEST(ContactFileFormats, ACSVFileReadInSlicesGivesWhatItGivesWhole) {
    // Texts chosen so that byte reads end inside a quoted CRLF, a doubled quote and a CRLF. The
    // later ones end in the unclosed-quote, extra-field, stray-quote, unknown-header, empty and
    // blank-only errors.
    const std::vector<std::string> texts = {
        "Name,Email,Phone\r\nAnn Lee,ann@x.example,\"+1 555\r\n0100\"\r\n\r\n\"Bob \"\"B\"\"\",b@x,\r\n",
        "Name;Email\nAnn;\"a;b\"\nCy;c@x;\n",
        "Name,Email\n\"Ann\nLee\nLine three\",a@x\nBob,\"never closed\n",
        "Name,Email\nAnn,a@x,extra,more\n",
        "Name,Email\nAnn\"x,a@x\n",
        "Nothing,Known\nAnn,a@x\n",
        "",
        "\n\n",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        const auto whole = contact_files::parseCSV(text);
        // Read sizes of 1, 2, 3 and 7 bytes put the read boundaries at every offset within short
        // tokens.
        for (const std::size_t bytes : {1, 2, 3, 7}) {
            // A new reader for each size, since it keeps its position.
            contact_files::CSVContactReader reader(text);
            std::vector<ContactRecord> records;
            std::optional<ContactFileError> error;
            int reads = 0;
            // Stops at the end, on the first error, or after 10000 reads so a reader that never
            // advances fails.
            while (!reader.atEnd() && !error && reads < 10000) {
                // At most one row and the given number of bytes a read.
                error = reader.read(records, 1, bytes);
                ++reads;
            }
            // The sliced read must fail with the same description, line included, where the whole
            // parse fails, and otherwise give the same records.
            if (const auto* expected = std::get_if<ContactFileError>(&whole)) {
                ASSERT_TRUE(error.has_value());
                EXPECT_EQ(error->description(), expected->description());
            } else {
                ASSERT_FALSE(error.has_value()) << error->description();
                EXPECT_EQ(records, std::get<std::vector<ContactRecord>>(whole));
            }
        }
    }
}

// A file's text is made UTF-8 a slice a read, whatever its encoding: no read prepares more than
// the bytes it is given (give or take a look-up of a character set's name), so that a file of
// megabytes in Latin-1 or UTF-16 takes as many reads as its size asks, none longer than another.
TEST(ContactFileFormats, AFilesTextIsMadeUtf8ASliceARead) {
    // 256 KiB a read, over a 2 MiB file: at least 8 reads of real work.
    constexpr std::size_t kSlice = 256u << 10;
    constexpr std::size_t kSize = 2u << 20;
    std::string filler; // of a column not read, in Latin-1 too
    for (int i = 0; i < 1000; ++i)
        filler += "\xE9t";
    std::string latin1 = "Name,Filler,Email\r\n";
    // Rows are added until the text is within 4096 bytes of 2 MiB. Each row is a Latin-1 name, the
    // 2000-byte filler and an address, so rows are large and few.
    for (int row = 0; latin1.size() < kSize - 4096; ++row)
        latin1 += "Ren\xE9"
                  "e " +
                  std::to_string(row) + "," + filler + ",r" + std::to_string(row) + "@x\r\n";
    // Only the address column holds "@", so this counts one per row.
    const auto latin1Rows = static_cast<std::size_t>(std::count(latin1.begin(), latin1.end(), '@'));
    std::string utf16 = "\xFF\xFE";
    // The first half, up to and including the CRLF after the midpoint, widened to little-endian
    // UTF-16 after a byte-order mark. The result is about as large as the whole Latin-1 text.
    for (char c : std::string_view(latin1).substr(0, latin1.find("\r\n", kSize / 2) + 2))
        utf16 += c == '\xE9' ? std::string("\xE9\0", 2) : std::string{c, '\0'};
    // One card whose NOTE is folded into lines of 74 Latin-1 bytes until the text nears 2 MiB.
    // Only the name matters, but the whole note must still be prepared.
    std::string noted = "BEGIN:VCARD\nVERSION:3.0\nFN:S\xF6ren\nNOTE:";
    while (noted.size() < kSize - 64)
        noted += std::string(74, '\xE9') + "\n ";
    noted += "end\nEND:VCARD\n";

    // Reads until the end, each read of at most a slice, and checks that no read prepared more
    // than a slice of the text (and a little) and that the text was prepared over as many reads
    // as its size asks.
    const auto readInSlices = [&](auto& reader, auto& into, std::size_t size) {
        // most is the largest growth of prepared bytes in a single read; preparing counts the
        // reads that prepared anything.
        std::size_t most = 0, preparing = 0;
        while (!reader.atEnd()) {
            const std::size_t before = reader.preparedBytes();
            ASSERT_EQ(reader.read(into, 32, kSlice), std::nullopt);
            // preparedBytes only grows, so the difference is what this read prepared.
            most = std::max(most, reader.preparedBytes() - before);
            preparing += reader.preparedBytes() > before;
        }
        // The 256 bytes allow for the look-up of a charset name beyond the slice.
        EXPECT_LE(most, kSlice + 256);
        // For the 2 MiB Latin-1 text, 2 MiB / 256 KiB = 8 reads at least, so the conversion cannot
        // be done in one read.
        EXPECT_GE(preparing, size / kSlice);
    };
    {
        SCOPED_TRACE("Latin-1 CSV");
        contact_files::CSVContactReader reader(latin1);
        // The constructor only takes the text; conversion waits for a read.
        EXPECT_EQ(reader.preparedBytes(), 0u) << "nothing is done before the first read";
        std::vector<ContactRecord> records;
        readInSlices(reader, records, latin1.size());
        ASSERT_EQ(records.size(), latin1Rows);
        EXPECT_EQ(records.front().displayName, "Renée 0");
        EXPECT_EQ(records.back().displayName, "Renée " + std::to_string(latin1Rows - 1));
    }
    {
        SCOPED_TRACE("UTF-16 CSV");
        contact_files::CSVContactReader reader(utf16);
        std::vector<ContactRecord> records;
        readInSlices(reader, records, utf16.size());
        // The UTF-16 half holds hundreds of 2000-byte rows, so more than 500 shows most of it was
        // read.
        ASSERT_GT(records.size(), 500u);
        EXPECT_EQ(records.front().displayName, "Renée 0");
    }
    {
        SCOPED_TRACE("vCard with a Latin-1 note");
        // The card reader is checked on the same terms, reading raw cards rather than records.
        platform::VCardReader reader(noted);
        std::vector<platform::VCardCard> cards;
        readInSlices(reader, cards, noted.size());
        ASSERT_EQ(cards.size(), 1u);
        // The whole parse confirms that the sliced reader's input yields the name from the Latin-1
        // bytes.
        const auto records = recordsOf(contact_files::parseVCard(noted));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].displayName, "Sören");
    }
}

// The files of a folder are bounded together as one file is: two cards of 9 MB are refused with
// the reason before either is read, and one of them alone is imported.
TEST_F(ContactImportExportTest, AFolderLargerThanTheLimitTogetherIsRefusedWithItsReason) {
    // A card grown past 9 MiB by folded lines of 74 bytes; two of them are over 16 MB together.
    std::string card = "BEGIN:VCARD\nVERSION:3.0\nFN:Noted\nNOTE:start";
    while (card.size() < (9u << 20))
        card += "\n " + std::string(74, 'n');
    card += "\nEND:VCARD\n";
    writeFile(tmp / "big-cards" / "1.vcf", card);
    writeFile(tmp / "big-cards" / "2.vcf", card);
    // The sum is checked before any file is read, so there is no progress and no change to the
    // list.
    EXPECT_EQ(import(tmp / "big-cards", VCARD), std::vector<std::string>{"failure"});
    EXPECT_EQ(importer()->lastError(),
              "the .vcf files of big-cards are larger than 16 MB together; so many contacts are "
              "not imported at once (import them a few files at a time)");
    // Would hold "1/2" if the first file had been read before the refusal.
    EXPECT_TRUE(recorder.progress.empty()) << "no file is read";
    EXPECT_EQ(names(), kDemo);

    // One 9 MiB file is within the limit alone.
    fs::remove(tmp / "big-cards" / "2.vcf");
    EXPECT_EQ(import(tmp / "big-cards", VCARD), std::vector<std::string>{"success:1"})
        << importer()->lastError();
}

// A CSV file of many megabytes of quoted line breaks is read across passes, never all at once.
TEST_F(ContactImportExportTest, ALargeCSVFileIsReadAcrossPasses) {
    // Each row's Notes field is quoted and holds 40 lines of 62 bytes, so most of the file's bytes
    // are quoted line breaks.
    std::string text = "Name,Notes,Phone\n";
    for (int row = 0; text.size() < (9u << 20); ++row) {
        text += "\"Person " + std::to_string(row) + "\",\"";
        for (int line = 0; line < 40; ++line) {
            text += std::string(60, 'a') + "\r\n";
        }
        text += "\",+1 555 " + std::to_string(100000 + row) + "\n";
    }
    // Only the phone column holds "+", one per row, giving the row count.
    const auto rows = std::count(text.begin(), text.end(), '+');
    writeFile(tmp / "large.csv", text);
    // 100 contacts a pass, as in the cancel test, so the number of passes follows from the row
    // count.
    importer()->setPace({std::chrono::steady_clock::duration::zero(), 100});
    auto& loop = platform::RunLoop::main();
    recorder.answers.clear();
    std::vector<double> fractions;
    // A second delegate that hears only file progress. The recorder stays attached, since its
    // answer ends the loop.
    struct FileProgress : OVContactImporterExporterPro {
        std::vector<double>* fractions;
        void ovieFileProgress(int, int, double fraction) override { fractions->push_back(fraction); }
    } progress;
    progress.fractions = &fractions;
    importer()->setDelegate(&progress);
    importer()->doImport(CSV, (tmp / "large.csv").string(), "", false, false, true);
    // Single passes until the recorder hears an answer; the cap turns a hang into a failure.
    for (int pass = 0; pass < 100000 && recorder.answers.empty(); ++pass) {
        loop.runMode(platform::DefaultRunLoopMode, loop.now());
    }
    importer()->removeDelegate(&progress);
    EXPECT_EQ(recorder.answers, std::vector<std::string>{"success:" + std::to_string(rows)});
    // At least one progress fraction per 100 rows, showing the file was read over many passes and
    // not at once.
    EXPECT_GE(fractions.size(), static_cast<std::size_t>(rows / 100));
    // Fractions never go back, even as the reader moves through long quoted fields.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(names().size(), static_cast<std::size_t>(rows));
}

// A file of many megabytes reaches the engine a slice of its bytes a pass: the import reports
// the file not read yet after each slice of bytes (the same cards in a small file come in one),
// and a cancel while it is read keeps nothing.
TEST_F(ContactImportExportTest, ALargeFileIsReadAcrossPassesAndCanBeCancelledMeanwhile) {
    // Two cards: the first with a NOTE folded out to about noteBytes, the second small. Both have
    // a phone, so both import.
    const auto cards = [](std::size_t noteBytes) {
        std::string text = "BEGIN:VCARD\nVERSION:3.0\nFN:Noted\nNOTE:start";
        const std::string piece(74, 'n');
        while (text.size() < noteBytes)
            text += "\n " + piece;
        return text + "\nTEL:+1 555 0100\nEND:VCARD\nBEGIN:VCARD\nVERSION:3.0\nFN:After\n"
                      "TEL:+1 555 0101\nEND:VCARD\n";
    };
    writeFile(tmp / "small.vcf", cards(1000));
    writeFile(tmp / "large.vcf", cards(9u << 20));
    auto& loop = platform::RunLoop::main();
    // The reports of the file not read yet ("0/1") the import made.
    const auto run = [&](const std::string& name, bool erase, bool cancelOnTheSecondPass) {
        // Cleared so the count and answers belong to this run only.
        recorder.answers.clear();
        recorder.progress.clear();
        importer()->doImport(VCARD, (tmp / name).string(), "", false, false, erase);
        for (int pass = 0; pass < 100000 && recorder.answers.empty(); ++pass) {
            loop.runMode(platform::DefaultRunLoopMode, loop.now());
            // The cancel is sent on the second pass, while the large file is still being read.
            if (cancelOnTheSecondPass && pass == 1)
                importer()->cancelImport();
        }
        // The number of "0/1" reports, one for each pass that ended with the file not yet read.
        return std::count(recorder.progress.begin(), recorder.progress.end(), "0/1");
    };
    // Adding to the list, and cancelled, so the demo contacts alone must remain.
    run("large.vcf", false, true);
    EXPECT_EQ(recorder.answers, std::vector<std::string>{"failure"});
    EXPECT_EQ(importer()->lastError(), "the import was cancelled; no contact was imported");
    EXPECT_EQ(names(), kDemo);

    // 1000 bytes are read in one pass, so no "0/1" report is made.
    EXPECT_EQ(run("small.vcf", true, false), 0);
    EXPECT_EQ(recorder.answers, std::vector<std::string>{"success:2"});
    EXPECT_EQ(run("large.vcf", true, false), 2) << "9 MB: two slices of bytes before the last";
    EXPECT_EQ(recorder.answers, std::vector<std::string>{"success:2"});
    // Both imports replaced the list, so only the two cards remain.
    EXPECT_EQ(names(), (std::vector<std::string>{"Noted", "After"}));
}

// A file past 16 MB is refused before its text is prepared, which would hold the loop for a
// pass as long as the file. One at the limit is read.
TEST_F(ContactImportExportTest, AFileLargerThanTheLimitIsRefusedWithItsReason) {
    // One contact in Latin-1, so that the whole text is converted, then blank rows.
    std::string atLimit = "Name,Email\r\nRen\xE9" "e,r@x\r\n";
    // Newlines fill the text to exactly 16 MiB; blank rows are skipped, so one contact results.
    atLimit += std::string((16u << 20) - atLimit.size(), '\n');
    writeFile(tmp / "at-limit.csv", atLimit);
    // One byte more than the limit.
    writeFile(tmp / "past-limit.csv", atLimit + "\n");
    // Refused with the limit's reason, before any text is converted, and with the list unchanged.
    EXPECT_EQ(import(tmp / "past-limit.csv", CSV), std::vector<std::string>{"failure"});
    EXPECT_EQ(importer()->lastError(), "past-limit.csv is larger than 16 MB; a contacts file that "
                                       "large is not imported (split it into smaller files)");
    EXPECT_EQ(names(), kDemo);
    // A file of exactly the limit is accepted. erase true leaves only its single contact.
    EXPECT_EQ(import(tmp / "at-limit.csv", CSV, true), std::vector<std::string>{"success:1"})
        << importer()->lastError();
}

TEST_F(ContactImportExportTest, ExportThenImportGivesBackEveryContactInBothFormats) {
    // All four tricky records as cards in one file.
    writeFile(tmp / "in.vcf", [] {
        std::string cards;
        for (const auto& contact : trickyRecords()) {
            cards += contact_files::writeVCard(contact);
        }
        return cards;
    }());
    // Adds to the three demo contacts.
    ASSERT_EQ(import(tmp / "in.vcf", VCARD), std::vector<std::string>{"success:4"});
    const auto before = contacts()->contactRecords();
    ASSERT_EQ(before.size(), 7u);

    // One CSV file with every contact.
    EXPECT_EQ(exportTo(tmp / "out.csv", CSV), std::vector<std::string>{"success:7"});
    fs::create_directories(tmp / "cards");
    // One .vcf file a contact in the folder, named from the display name, as the two existence
    // checks show.
    EXPECT_EQ(exportTo(tmp / "cards", VCARD), std::vector<std::string>{"success:7"});
    EXPECT_TRUE(fs::exists(tmp / "cards" / "山田 太郎 🎉.vcf"));
    EXPECT_TRUE(fs::exists(tmp / "cards" / "Zoë Müller.vcf"));

    // Replacing the list with the CSV must restore each record, in order.
    EXPECT_EQ(import(tmp / "out.csv", CSV, true), std::vector<std::string>{"success:7"});
    EXPECT_EQ(contacts()->contactRecords(), before) << "CSV round trip";
    // Read back from the cards folder, the order can differ, so both lists are sorted by name
    // first.
    EXPECT_EQ(import(tmp / "cards", VCARD, true), std::vector<std::string>{"success:7"});
    auto fromCards = contacts()->contactRecords();
    auto expected = before;
    const auto byName = [](const auto& a, const auto& b) { return a.displayName < b.displayName; };
    std::sort(fromCards.begin(), fromCards.end(), byName);
    std::sort(expected.begin(), expected.end(), byName);
    EXPECT_EQ(fromCards, expected) << "vCard round trip (the folder is read in name order)";
}

TEST_F(ContactImportExportTest, AMalformedFileImportsNothingAndSaysWhere) {
    const auto store = contacts()->contactRecords();
    // The fifth line opens a quote that is never closed, after three good rows.
    writeFile(tmp / "bad.csv", "Name,Email\nAnn,a@x\nBob,b@x\nCid,c@x\n\"Dan,d@x\nEve,e@x\n");
    // Adding and replacing must both fail whole: three good rows are not added, and the replace
    // does not erase.
    for (bool erase : {false, true}) {
        EXPECT_EQ(import(tmp / "bad.csv", CSV, erase), std::vector<std::string>{"failure"});
        EXPECT_EQ(importer()->lastError(), "bad.csv, line 5: the quoted field that begins here "
                                           "is never closed");
        // Equal to the records taken before any import, covering both adding and erasing.
        EXPECT_EQ(contacts()->contactRecords(), store) << "nothing imported, nothing erased";
    }
    restart();
    EXPECT_EQ(contacts()->contactRecords(), store) << "nor in the store";

    // A folder of cards is read whole before any is imported.
    writeFile(tmp / "cards" / "a.vcf", "BEGIN:VCARD\nFN:Ann\nEND:VCARD\n");
    // a.vcf is valid although it has no VERSION. b.vcf lacks END:VCARD, so the folder as a whole
    // fails.
    writeFile(tmp / "cards" / "b.vcf", "BEGIN:VCARD\nFN:Bob\n");
    // Nothing from a.vcf is added, because the folder is read whole before any card is imported.
    EXPECT_EQ(import(tmp / "cards", VCARD), std::vector<std::string>{"failure"});
    EXPECT_EQ(importer()->lastError(), "b.vcf, line 1: the card that begins here has no END:VCARD");
    EXPECT_EQ(names(), kDemo);
}

TEST_F(ContactImportExportTest, EraseExistingReplacesTheListAndTellsTheListeners) {
    struct Listener : OVContactManagerPro {
        // Counts the contacts in each notification, so the expected events show one removal of all
        // three and one addition of both.
        void ContactsAdded(const std::vector<std::shared_ptr<OVEntity>>& c) override {
            events.push_back("added:" + std::to_string(c.size()));
        }
        void ContactsRemoved(const std::vector<std::shared_ptr<OVEntity>>& c) override {
            events.push_back("removed:" + std::to_string(c.size()));
        }
        std::vector<std::string> events;
    } listener;
    contacts()->setDelegate(&listener);
    writeFile(tmp / "two.csv", "Name,Mobile\nAnn,1\nBob,2\n");
    EXPECT_EQ(import(tmp / "two.csv", CSV, true), std::vector<std::string>{"success:2"});
    EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Bob"}));
    // The removal is announced before the addition.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"removed:3", "added:2"}));
    contacts()->removeDelegate(&listener);

    writeFile(tmp / "one.csv", "Name,Mobile\nCid,3\n");
    // Adding keeps the list that replaced the demo contacts.
    EXPECT_EQ(import(tmp / "one.csv", CSV, false), std::vector<std::string>{"success:1"});
    EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Bob", "Cid"}));
    restart();
    // A replaced list stays replaced in the store, so the restart does not seed the demo again.
    EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Bob", "Cid"}))
        << "the demo contacts do not come back once erased";
}

TEST_F(ContactImportExportTest, PresenceSubscriptionFollowsTheOptions) {
    writeFile(tmp / "p.csv", "Name,IM Address\nAnn,ann@chat\n");
    writeFile(tmp / "q.csv", "Name,IM Address\nBob,bob@chat\n");
    writeFile(tmp / "r.csv", "Name,Organization\nCid,Acme\n");
    // Forced off alone: the contact has an IM address but is not watched.
    ASSERT_EQ(import(tmp / "p.csv", CSV, false, false, true),
              std::vector<std::string>{"success:1"});
    // Both forced: on wins.
    ASSERT_EQ(import(tmp / "q.csv", CSV, false, true, true), std::vector<std::string>{"success:1"});
    // Neither forced, and the file gives no address to watch.
    ASSERT_EQ(import(tmp / "r.csv", CSV), std::vector<std::string>{"success:1"});
    const auto subscribed = [&](std::string_view name) {
        for (const auto& contact : contacts()->allContacts()) {
            if (contact->displayName() == name) {
                return contacts()->presenceSubscription(*contact);
            }
        }
        return false;
    };
    EXPECT_FALSE(subscribed("Ann")) << "forced off";
    EXPECT_TRUE(subscribed("Bob")) << "forced on wins";
    EXPECT_FALSE(subscribed("Cid")) << "nothing to watch";
    // A demo contact seeded in SetUp keeps its subscription through the imports.
    EXPECT_TRUE(subscribed("Dave Dunn"));
    restart();
    // The choices made at import are kept in the store and read after the restart.
    EXPECT_FALSE(subscribed("Ann"));
    EXPECT_TRUE(subscribed("Bob"));
}

TEST_F(ContactImportExportTest, RequestsThatCannotBeDoneFailOnceWithAReason) {
    fs::create_directories(tmp / "folder");
    writeFile(tmp / "existing.csv", "old contents");
    // Each request runs, must fail exactly once, and must leave an error that contains the
    // fragment.
    const struct {
        const char* name;
        std::function<void()> request;
        const char* says;
    } cases[] = {
        {"missing file",
         [&] { importer()->doImport(CSV, (tmp / "nope.csv").string(), "", 0, 0, 0); },
         "does not exist"},
        {"address book", [&] { importer()->doImport(3, (tmp / "x").string(), "", 0, 0, 0); },
         "address book"},
        {"CSV into a folder", [&] { importer()->doExport(CSV, (tmp / "folder").string()); },
         "is a folder"},
        {"CSV into a missing folder",
         [&] { importer()->doExport(CSV, (tmp / "gone" / "x.csv").string()); }, "does not exist"},
        {"cards into a missing folder",
         [&] { importer()->doExport(VCARD, (tmp / "gone").string()); }, "does not exist"},
    };
    // answered() runs the loop, so each failure is delivered before the next request.
    for (const auto& c : cases) {
        c.request();
        EXPECT_EQ(answered(), std::vector<std::string>{"failure"}) << c.name;
        EXPECT_NE(importer()->lastError().find(c.says), std::string::npos)
            << c.name << ": " << importer()->lastError();
    }
    // Exporting over a file that exists succeeds, counting the three demo contacts.
    EXPECT_EQ(exportTo(tmp / "existing.csv", CSV), std::vector<std::string>{"success:3"});
    // The file starts with the CSV header, so nothing of the old contents is left before it.
    EXPECT_EQ(foundation_test::readFile(tmp / "existing.csv").rfind("Display Name,", 0), 0u)
        << "an existing file is replaced whole";

    // After a user logout, pass(2) gives the loop two passes for the logout to be handled before
    // the import is tried.
    engine().logout(StartupService::LogoutReason::user);
    pass(2);
    EXPECT_EQ(import(tmp / "existing.csv", CSV), std::vector<std::string>{"failure"});
    EXPECT_NE(importer()->lastError().find("signed in"), std::string::npos);
}

TEST_F(ContactImportExportTest, ContactsThatCannotBeKeptAreAFailureNotASuccess) {
    // As at a first sign-in on a full disk: the store cannot be made (here its folder is a
    // file, which stops even root).
    writeFile(tmp / "blocked", "not a folder");
    // The store path lies inside a regular file, so the store cannot be created.
    contacts()->loadSession("alice", {}, "Others", tmp / "blocked" / "engine.sqlite");
    writeFile(tmp / "ten.csv", [] {
        std::string text = "Name,Mobile\n";
        for (int i = 0; i < 10; ++i) {
            text += "Person " + std::to_string(i) + "," + std::to_string(5550100 + i) + "\n";
        }
        return text;
    }());
    // Adding and replacing both report failure.
    for (bool erase : {false, true}) {
        EXPECT_EQ(import(tmp / "ten.csv", CSV, erase), std::vector<std::string>{"failure"});
        EXPECT_NE(importer()->lastError().find("cannot be kept"), std::string::npos)
            << importer()->lastError();
        // The list stays empty. Contacts shown without a store would be gone after a restart.
        EXPECT_TRUE(names().empty()) << "nothing shown that would be gone after a restart";
    }

    // Once the store can be made, the same import keeps the contacts.
    fs::remove(tmp / "blocked");
    // A real folder where the file was, so the store can be made.
    fs::create_directories(tmp / "blocked");
    EXPECT_EQ(import(tmp / "ten.csv", CSV), std::vector<std::string>{"success:10"});
    // A new session on the same path reads the contacts from the store.
    contacts()->loadSession("alice", {}, "Others", tmp / "blocked" / "engine.sqlite");
    EXPECT_EQ(names().size(), 10u) << "kept across a restart";
}

TEST_F(ContactImportExportTest, AFolderIsReadWithProgressAndImportedWhole) {
    // Three cards without VERSION, one a file, named 0 to 2.
    for (int i = 0; i < 3; ++i) {
        writeFile(tmp / "cards" / (std::to_string(i) + ".vcf"),
                  "BEGIN:VCARD\nFN:Person " + std::to_string(i) + "\nEND:VCARD\n");
    }
    EXPECT_EQ(import(tmp / "cards", VCARD), std::vector<std::string>{"success:3"});
    // One progress report after each file read, in name order.
    EXPECT_EQ(recorder.progress, (std::vector<std::string>{"1/3", "2/3", "3/3"}));
    EXPECT_EQ(names().size(), 6u);

    // A fourth file, read last in name order, with no END:VCARD.
    writeFile(tmp / "cards" / "3.vcf", "BEGIN:VCARD\nFN:Broken\n");
    recorder.progress.clear();
    EXPECT_EQ(import(tmp / "cards", VCARD, true), std::vector<std::string>{"failure"});
    // Three files read before the fourth fails; the failing file adds no report.
    EXPECT_EQ(recorder.progress, (std::vector<std::string>{"1/4", "2/4", "3/4"}));
    // Replacing was asked for, but the failure leaves the six contacts.
    EXPECT_EQ(names().size(), 6u) << "nothing erased, nothing added";
}

TEST_F(ContactImportExportTest, WhatAContactHasNoFieldForIsSaid) {
    // Ann has three addresses for two address fields (email and other), so the third finds no
    // field. Bob's empty columns are not values and make no notice.
    writeFile(tmp / "outlook.csv", "Name,E-mail Address,E-mail 2 Address,E-mail 3 Address\n"
                                   "Ann,a@x,b@x,c@x\nBob,d@x,,\n");
    EXPECT_EQ(import(tmp / "outlook.csv", CSV), std::vector<std::string>{"success:2"});
    // The notice gives the count, then contact, field and value for each dropped value.
    EXPECT_EQ(importer()->lastNotice(),
              "1 value had no field left and was not imported: Ann: email c@x");
    // Three EMAIL properties, a photo that is not an image, and a 1 MiB NOTE and ORG. NOTE is not
    // read, so it is neither cut nor noted, while ORG is cut.
    writeFile(tmp / "hostile.vcf", "BEGIN:VCARD\nVERSION:3.0\nFN:Cid\nEMAIL:c@x\nEMAIL:d@x\n"
                                   "EMAIL:e@x\nPHOTO;ENCODING=b:AAAA\nNOTE:" +
                                       std::string(1 << 20, 'x') +
                                       "\nORG:" + std::string(1 << 20, 'o') + "\nEND:VCARD\n");
    EXPECT_EQ(import(tmp / "hostile.vcf", VCARD), std::vector<std::string>{"success:1"});
    // Dropped values come first in the notice, then values cut or refused, each with its contact.
    EXPECT_EQ(importer()->lastNotice(),
              "1 value had no field left and was not imported: Cid: email e@x. 2 values were "
              "cut or refused: Cid: organization cut to 1 KB, photo not an image");
    writeFile(tmp / "plain.csv", "Name,Email\nCid,c@x\n");
    EXPECT_EQ(import(tmp / "plain.csv", CSV), std::vector<std::string>{"success:1"});
    // A clean import leaves an empty notice instead of the previous one.
    EXPECT_EQ(importer()->lastNotice(), "");
}

// Cards older phones and mail programs write, in Latin-1 or Windows-1252 quoted-printable:
// what is imported is valid text that both export formats write and read back unchanged.
TEST_F(ContactImportExportTest, LatinQuotedPrintableCardsRoundTrip) {
    // Charset names in upper and lower case, with each encoded name and the text it must become,
    // including marks only Windows-1252 has.
    const struct {
        const char* charset;
        const char* encoded;
        const char* text;
    } cases[] = {
        {"ISO-8859-1", "J=FCrgen M=FCller", "Jürgen Müller"},
        {"ISO-8859-1", "Fran=E7oise L=E9vesque", "Françoise Lévesque"},
        {"iso-8859-1", "=D8rsted =C5se", "Ørsted Åse"},
        {"Windows-1252", "Zo=EB =84Quote=93 =80", "Zoë „Quote“ €"},
        {"windows-1252", "Sm=F8rrebr=F8d=96Caf=E9", "Smørrebrød–Café"},
    };
    for (const auto& c : cases) {
        // A 2.1 card with the charset named on FN and a number, so every file imports one contact.
        writeFile(tmp / "in.vcf", std::string("BEGIN:VCARD\r\nVERSION:2.1\r\n") + "FN;CHARSET=" +
                                      c.charset + ";ENCODING=QUOTED-PRINTABLE:" + c.encoded +
                                      "\r\nTEL;CELL:+49 170 1\r\nEND:VCARD\r\n");
        // erase true leaves only this contact, so the exported files hold only it.
        ASSERT_EQ(import(tmp / "in.vcf", VCARD, true), std::vector<std::string>{"success:1"})
            << c.charset << ": " << importer()->lastError();
        const auto imported = contacts()->contactRecords();
        ASSERT_EQ(imported.size(), 1u);
        EXPECT_EQ(imported[0].displayName, c.text) << c.charset;

        // The cards folder is emptied each round so the export holds one file.
        fs::remove_all(tmp / "cards");
        fs::create_directories(tmp / "cards");
        EXPECT_EQ(exportTo(tmp / "out.csv", CSV), std::vector<std::string>{"success:1"})
            << importer()->lastError();
        EXPECT_EQ(exportTo(tmp / "cards", VCARD), std::vector<std::string>{"success:1"})
            << importer()->lastError();
        // Both exports must read back to the same record, first by CSV, then from the cards
        // folder.
        EXPECT_EQ(import(tmp / "out.csv", CSV, true), std::vector<std::string>{"success:1"});
        EXPECT_EQ(contacts()->contactRecords(), imported) << c.charset << " by CSV";
        EXPECT_EQ(import(tmp / "cards", VCARD, true), std::vector<std::string>{"success:1"});
        EXPECT_EQ(contacts()->contactRecords(), imported) << c.charset << " by vCard";
    }
}

// ---- Contact files from the real world -------------------------------------------------------
// The folder of contact files other programs wrote (vCard and CSV from phones, mail and
// address-book programs, gathered beside the project; sources.tsv there says where each comes
// from). The tests that read it are skipped where it is absent.
fs::path contactCorpus() {
    // An environment variable, when set, names the folder and is used without checking it.
    if (const char* given = std::getenv("LUMIQ_CONTACT_CORPUS")) {
        return given;
    }
    // Otherwise tries the source folder and each parent. The loop stops at the root, whose path
    // has no relative part.
    for (fs::path dir = build_paths::sourceDir(); dir.has_relative_path(); dir = dir.parent_path()) {
        if (fs::is_directory(dir / "shared/corpora/contacts/files")) {
            return dir / "shared/corpora/contacts/files";
        }
    }
    // An empty path means no corpus; each corpus test skips on it.
    return {};
}

// The corpus files that are damaged on purpose, and why they are refused.
const std::map<std::string, std::string> kRefusedCorpusFiles = {
    {"FolkerKinzel-VCards__Cropped_2_1.vcf", "line 10"},        // cut off inside a value
    {"FolkerKinzel-VCards__Empty.vcf", "empty"},                // a byte-order mark alone
    {"evolution-data-server__libebook_vcard_7.vcf", "outside"}, // no BEGIN:VCARD
    {"evolution-data-server__libebook_vcard_8.vcf", "no END"},  // no END:VCARD
    {"evolution-data-server__libebook_vcard_9.vcf", "line 9"},  // cut off in a line
    {"khard__vcards_unparsable.vcf", "no END"},
    {"comm-central__import_test_unit_resources_csv_no_header.csv", "header"},
    {"comm-central__import_test_unit_resources_tab_comma_mixed.csv", "header"},
};

// The error_code form of directory_iterator yields no entries for a missing folder instead of
// throwing.
std::vector<fs::path> corpusFiles() {
    std::vector<fs::path> files;
    std::error_code code;
    for (const auto& entry : fs::directory_iterator(contactCorpus(), code)) {
        files.push_back(entry.path());
    }
    // Sorted, so files import in the same order each run.
    std::sort(files.begin(), files.end());
    return files;
}

// Any extension other than .csv is read as vCard.
int formatOf(const fs::path& file) {
    return file.extension() == ".csv" ? OVContactImporterExporter::formatCSV
                                      : OVContactImporterExporter::formatVCard;
}

// Reads the file's bytes and parses them in the format its extension gives.
ContactParseResult parseCorpusFile(const fs::path& file) {
    auto text = foundation_test::readFile(file);
    return formatOf(file) == OVContactImporterExporter::formatCSV
               ? contact_files::parseCSV(std::move(text))
               : contact_files::parseVCard(std::move(text));
}

TEST(ContactCorpus, NamesNumbersAndAddressesAreWhatTheFilesSay) {
    if (contactCorpus().empty()) {
        GTEST_SKIP() << "no contact corpus beside the project";
    }
    using Fields = std::vector<std::pair<std::string, std::string>>;
    // Each row names a corpus file, the index of a contact in it, its expected name, and fields
    // that must be present with these values; other fields may exist.
    const struct {
        const char* file;
        std::size_t index; // of the contact in the file
        const char* displayName;
        Fields fields; // each must be there with this value
    } cases[] = {
        {"ez-vcard__ezvcard_io_text_John_Doe_IPHONE.vcf",
         0,
         "Mr. John Richter James Doe Sr.",
         {{"mobile", "905-555-1234"},
          {"home", "905-666-1234"},
          {"work", "905-777-1234"},
          {"fax", "905-888-1234"},
          {"pager", "905-111-1234"},
          {"email", "john.doe@ibm.com"}}},
        {"FolkerKinzel-VCards__MultiAnsiFilterTests_German.vcf",
         0,
         "Sören Täve Nüßlebaum",
         {{"lastName", "Nüßlebaum"}, {"firstName", "Sören"}}},
        {"FolkerKinzel-VCards__MultiAnsiFilterTests_v3Utf16Bom.vcf",
         1,
         "KMS Außenstelle",
         {{"email", "blablö@blub.com"}, {"home", "03443-303776"}, {"other", "03443-333440"}}},
        {"FolkerKinzel-VCards__v2_1.vcf",
         0,
         "Maxl",
         {{"work", "Tel geschäftlich"}, {"email", "privat@folker-kinzel.de"}}},
        {"roundcubemail__src_johndoe.vcf",
         0,
         "John Doë",
         {{"lastName", "Doë"},
          {"work", "+123456789"},
          {"mobile", "+987654321"},
          {"email", "inbox@roundcube.net"}}},
        {"roundcubemail__src_utf-16_sample.vcf", 0, "Ǽgean ĽdaMonté", {{"lastName", "ĽdaMonté"}}},
        {"evolution-data-server__libebook_vcard_5.vcf",
         0,
         "十城目管理大型知座",
         {{"email", "weird@weird.com"}}},
        {"ical4j-vcard__samples_vcard-vCards-SAP.vcf",
         9,
         "Ingrid Spaßlund",
         {{"email", "Ingrid.Spasslund@nikesport.com"}}},
        {"ez-vcard__ezvcard_io_text_John_Doe_ANDROID.vcf",
         5,
         "ÑÑÑÑ",
         {{"mobile", "55556666"}, {"email", "henry@company.com"}}},
        {"comm-central__import_test_unit_resources_shiftjis_addressbook.csv",
         0,
         "名無しの権兵衛",
         {{"firstName", "権兵衛"}, {"email", "名無しの権兵衛@host.invalid"}}},
        {"comm-central__import_test_unit_resources_utf16_addressbook.csv",
         0,
         "John Doe",
         {{"email", "johndoe@host.invalid"}}},
        {"comm-central__import_test_unit_resources_basic_csv_addressbook.csv",
         1,
         "Jane Doe",
         {{"email", "jane@doe.invalid"}}},
        {"roundcubemail__src_Csv2vcard_tb_plain.csv",
         0,
         "Displayname",
         {{"email", "test@domain.tld"},
          {"other", "next@domain.tld"},
          {"mobile", "mobile"},
          {"pager", "pager"},
          {"web", "http://page.com"}}},
        {"roundcubemail__src_Csv2vcard_gmail.csv",
         0,
         "Prefix Firstname Middle Lastname Suffix",
         {{"email", "home@aaa.pl"}, {"mobile", "mobile"}, {"work", "workphone"}}},
    };
    // Each file is read again per row; the records must reach past the index before it is used.
    for (const auto& c : cases) {
        const auto records = recordsOf(parseCorpusFile(contactCorpus() / c.file));
        ASSERT_GT(records.size(), c.index) << c.file;
        const auto& contact = records[c.index];
        EXPECT_EQ(contact.displayName, c.displayName) << c.file;
        // A missing field compares as "(none)" so the failure names it.
        for (const auto& [name, value] : c.fields) {
            const auto* found = contact.field(name);
            EXPECT_EQ(found ? *found : "(none)", value) << c.file << ": " << name;
        }
    }
}

TEST_F(ContactImportExportTest, EveryCorpusFileImportsAndComesBackFromExportUnchanged) {
    if (contactCorpus().empty()) {
        GTEST_SKIP() << "no contact corpus beside the project";
    }
    // Sorts fields within each record, then records by name and fields. Exports read back from a
    // folder come in file-name order, not in the store's order.
    const auto comparable = [](std::vector<ContactRecord> records) {
        for (auto& r : records) {
            std::sort(r.fields.begin(), r.fields.end());
        }
        std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
            return std::tie(a.displayName, a.fields) < std::tie(b.displayName, b.fields);
        });
        return records;
    };
    std::size_t imported = 0;
    // Every file replaces the list, so each round compares only that file's contacts.
    for (const auto& file : corpusFiles()) {
        const auto name = file.filename().string();
        const auto answers = import(file, formatOf(file), true);
        // The refused files must fail with the reason given in the table.
        if (auto refused = kRefusedCorpusFiles.find(name); refused != kRefusedCorpusFiles.end()) {
            EXPECT_EQ(answers, std::vector<std::string>{"failure"}) << name;
            EXPECT_NE(importer()->lastError().find(refused->second), std::string::npos)
                << name << ": " << importer()->lastError();
            continue;
        }
        // Exactly one answer, and it must be a success; lastError is printed when it is not.
        ASSERT_EQ(answers.size(), 1u) << name;
        EXPECT_EQ(answers[0].rfind("success:", 0), 0u) << name << ": " << importer()->lastError();
        ++imported;
        const auto before = comparable(contacts()->contactRecords());
        // Imported values must be UTF-8 whatever the file's encoding.
        for (const auto& record : before) {
            for (const auto& [field, value] : record.fields) {
                EXPECT_TRUE(platform::text_encoding::isUtf8(value)) << name << ": " << field;
            }
        }

        // Emptied each round so the cards folder holds only this file's contacts.
        fs::remove_all(tmp / "out");
        fs::create_directories(tmp / "out" / "cards");
        ASSERT_EQ(exportTo(tmp / "out" / "all.csv", CSV).size(), 1u);
        ASSERT_EQ(exportTo(tmp / "out" / "cards", VCARD).size(), 1u);
        EXPECT_EQ(importer()->lastError(), "") << name;
        // A file with no contacts exports nothing to compare.
        if (!before.empty()) {
            EXPECT_EQ(import(tmp / "out" / "all.csv", CSV, true).size(), 1u);
            EXPECT_EQ(comparable(contacts()->contactRecords()), before) << name << " by CSV";
            EXPECT_EQ(import(tmp / "out" / "cards", VCARD, true).size(), 1u);
            EXPECT_EQ(comparable(contacts()->contactRecords()), before) << name << " by vCard";
        }
    }
    // Every file in the folder is either imported or listed as refused, so a new file must be
    // added to one side.
    EXPECT_EQ(imported + kRefusedCorpusFiles.size(), corpusFiles().size());
}

} // namespace

// The address index takes an import's contacts as they are published, its entries made while
// the contacts were written: a look-up after it finds what a walk over every contact finds,
// the new addresses and (added to the list) the old ones, never a replaced contact; also when
// a contact of the list changed while the import was written.
TEST_F(ContactImportExportTest, LookUpsAfterAnImportFindWhatAWalkFinds) {
    // Finds contacts by checking every contact's addresses, the reference for the index.
    const auto walked = [](std::string_view address) {
        std::vector<std::string> found;
        for (const auto& contact : contacts()->allContacts()) {
            if (contact->hasAddress(address)) {
                found.push_back(contact->displayName());
            }
        }
        return found;
    };
    // Finds contacts through the manager's address index.
    const auto looked = [](std::string_view address) {
        std::vector<std::string> found;
        for (const auto& contact : contacts()->lookup("", address, "")) {
            found.push_back(contact->displayName());
        }
        return found;
    };
    // Adding or replacing, each with or without a listed contact's number changed while the import
    // is written.
    struct Case {
        const char* name;
        bool replace;
        bool changeWhileWritten;
    } cases[] = {
        {"added", false, false},
        {"added, a listed contact renumbered meanwhile", false, true},
        {"replacing", true, false},
        {"replacing, a listed contact renumbered meanwhile", true, true},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        // Numbers differ each round, so a look-up finds only this round's values; in round 1,
        // before is "+46701001".
        const std::string before = "+4670100" + std::to_string(round);
        const std::string meanwhile = "+4670200" + std::to_string(round);
        // Gives a listed contact a new number before the import begins.
        contacts()->allContacts().front()->updateField("mobilePhone", before);
        // The index is right before the import begins.
        ASSERT_EQ(looked(before).size(), 1u);
        std::vector<ContactRecord> records;
        for (int i = 0; i < 300; ++i) {
            records.push_back({"Imported " + std::to_string(round) + "/" + std::to_string(i),
                               {{"mobilePhone", "+1555" + std::to_string(round * 1000 + i)},
                                {"email", "p" + std::to_string(i) + "@r" +
                                              std::to_string(round) + ".example"}},
                               {},
                               {}});
        }
        // beginImport returns either an error or the batch; std::get throws if it is not the
        // batch.
        auto begun = contacts()->beginImport(records, c.replace, std::nullopt);
        auto batch = std::get<std::shared_ptr<OVContactManager::ImportBatch>>(begun);
        bool changed = false;
        // Steps of 50 until importStep reports done, about six steps for 300 contacts.
        for (;;) {
            WorkSlice slice(WorkPace{std::chrono::steady_clock::duration::zero(), 50});
            if (contacts()->importStep(*batch, slice)) {
                break;
            }
            // The change lands after the first step, while entries for the import's contacts are
            // being made.
            if (c.changeWhileWritten && !changed) {
                changed = true;
                contacts()->allContacts().front()->updateField("mobilePhone", meanwhile);
            }
        }
        // Publishing returns the count of contacts imported.
        ASSERT_EQ(std::get<int>(contacts()->finishImport(*batch)), 300);
        // The old number, the new one, the first and last imported numbers (round 1: "+15551000"
        // and "+15551299"), an imported address, and "+15550", on which index and walk must agree
        // whatever they find. When replacing, the old numbers belong to a replaced contact, and
        // both must then find nothing.
        for (const std::string& address :
             {before, meanwhile, std::string("+1555") + std::to_string(round * 1000),
              std::string("+1555") + std::to_string(round * 1000 + 299),
              "p17@r" + std::to_string(round) + ".example", std::string("+15550")}) {
            EXPECT_EQ(looked(address), walked(address)) << address;
        }
        // A middle imported number is found exactly once.
        EXPECT_EQ(looked("+1555" + std::to_string(round * 1000 + 150)).size(), 1u);
    }
}

// After an import, each group's list (made while the contacts were written, or sorted again
// when it could not be) is the one sorting every child afresh finds: adding to a group whose
// list was shown and mended, replacing the list, into a new group, offline contacts hidden or
// not, the order or a listed contact's presence changed meanwhile. A new contact's presence
// change afterwards moves its row.
TEST_F(ContactImportExportTest, AGroupsListAfterAnImportIsTheOneSortingItFinds) {
    using Status = OVPresenceStatus;
    // Presence first, then name. Only the first two members of a descriptor are read here, as the
    // key and whether ascending.
    const std::vector<OVSortDescriptor> order = {{"presenceStatus", true, false},
                                                 {"displayName", true, true}};
    const std::vector<OVSortDescriptor> byNameDescending = {{"displayName", false, true}};
    // Lower-cases byte by byte, so names compare case-insensitively for ASCII letters.
    const auto lowered = [](std::string name) {
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        return name;
    };
    // The group's children filtered and stably sorted by its own order.
    const auto fresh = [&](const OVEntity& group, const std::vector<OVSortDescriptor>& by) {
        // Sorts every child afresh. Offline children are left out when the group hides them, and
        // ties keep their order because the sort is stable.
        std::vector<std::string> rows;
        std::vector<std::shared_ptr<OVEntity>> shown;
        for (const auto& child : group.entitiesAll()) {
            if (!group.hideOfflineContacts() ||
                !OVPresenceData::isOfflineStatus(static_cast<Status>(child->presenceStatus()))) {
                shown.push_back(child);
            }
        }
        // Returns false when every key ties, so equal names keep their order in the list.
        std::stable_sort(shown.begin(), shown.end(), [&](const auto& a, const auto& b) {
            for (const auto& key : by) {
                if (key.key == "presenceStatus" && a->presenceStatus() != b->presenceStatus()) {
                    return (a->presenceStatus() < b->presenceStatus()) == key.ascending;
                }
                if (key.key == "displayName" &&
                    lowered(a->displayName()) != lowered(b->displayName())) {
                    return (lowered(a->displayName()) < lowered(b->displayName())) == key.ascending;
                }
            }
            return false;
        });
        for (const auto& child : shown) {
            rows.push_back(child->displayName());
        }
        return rows;
    };
    // The list the group shows. Calling it makes the group build its list, so the later checks
    // test a list that is already shown.
    const auto shownNames = [](const OVEntity& group) {
        std::vector<std::string> rows;
        for (const auto& child : group.entities()) {
            rows.push_back(child->displayName());
        }
        return rows;
    };
    // Updates the default presence, then notifies the contact so the lists it is shown in move its
    // row.
    const auto setPresence = [](OVEntity& contact, Status status) {
        contact.defaultPresence()->update(status, "");
        contact.presenceChanged();
    };
    // Each case sets whether to replace, the target group, whether offline contacts are hidden,
    // and which change happens during the import.
    struct Case {
        const char* name;
        bool replace;
        const char* group;
        bool hideOffline;
        bool orderChangedMeanwhile;
        bool presenceChangedMeanwhile;
    } cases[] = {
        {"added to a listed group", false, "Friends", false, false, false},
        {"added, offline contacts hidden", false, "Friends", true, false, false},
        {"added, a listed contact's presence changed meanwhile", false, "Friends", false, false,
         true},
        {"added, the order changed meanwhile", false, "Friends", false, true, false},
        {"replacing", true, "Friends", false, false, false},
        {"replacing, a listed contact's presence changed meanwhile", true, "Friends", false, false,
         true},
        {"into a new group", false, "Imported", false, false, false},
        {"into a new group, offline contacts hidden", false, "Imported", true, false, false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        // Every group gets the same order and hide setting, then its list is shown so that it
        // exists before the import.
        const auto root = contacts()->getVeyraRoot();
        root->setSortDescriptors(order);
        for (const auto& group : root->entitiesAll()) {
            group->setHideOfflineContacts(c.hideOffline);
            group->setSortDescriptors(order);
            shownNames(*group);
        }
        // A listed contact's presence change mends the list it is shown in.
        const auto listed = contacts()->allContacts();
        ASSERT_FALSE(listed.empty());
        // A listed contact comes online, so its group lists are mended before the import.
        setPresence(*listed.front(), Status::statusAvailable);
        for (const auto& group : root->entitiesAll()) {
            shownNames(*group);
        }
        // Names in both cases and out of order, some equal.
        std::vector<ContactRecord> records;
        // 60 names where i*7%13 repeats and i%2 changes the case. In round 1, i = 2 and i = 28
        // both give "N1 r1", and i = 41 gives "n1 r1", equal once lowered. Every fifth i adds "
        // twin".
        for (int i = 0; i < 60; ++i) {
            records.push_back({std::string(i % 2 ? "n" : "N") + std::to_string(i * 7 % 13) + " r" +
                                   std::to_string(round) + (i % 5 ? "" : " twin"),
                               {{"mobilePhone", "+1666" + std::to_string(round * 1000 + i)}},
                               {c.group},
                               {}});
        }
        // All 60 go into the case's group, which is new in the last two cases.
        auto begun = contacts()->beginImport(records, c.replace, std::nullopt);
        auto batch = std::get<std::shared_ptr<OVContactManager::ImportBatch>>(begun);
        for (bool changed = false;;) {
            // Seven contacts a step, so the import takes several steps and the change can fall
            // between them.
            WorkSlice slice(WorkPace{std::chrono::steady_clock::duration::zero(), 7});
            if (contacts()->importStep(*batch, slice)) {
                break;
            }
            // The order or a listed presence changes once, after the first step.
            if (!changed) {
                changed = true;
                if (c.orderChangedMeanwhile) {
                    for (const auto& group : root->entitiesAll()) {
                        group->setSortDescriptors(byNameDescending);
                    }
                }
                if (c.presenceChangedMeanwhile) {
                    setPresence(*listed.front(), Status::statusBusy);
                }
            }
        }
        ASSERT_EQ(std::get<int>(contacts()->finishImport(*batch)), 60);
        // The groups are expected in the order last set.
        const auto& by = c.orderChangedMeanwhile ? byNameDescending : order;
        std::shared_ptr<OVEntity> joined;
        for (const auto& group : root->entitiesAll()) {
            SCOPED_TRACE(group->displayName());
            // Each group's shown list must equal a fresh sort, for the group that got the import
            // and the others alike.
            EXPECT_EQ(shownNames(*group), fresh(*group, by));
            if (group->displayName() == c.group) {
                joined = group;
            }
        }
        ASSERT_TRUE(joined);
        // New contacts coming online, one at a time and then two at once, move up.
        const auto children = joined->entitiesAll();
        ASSERT_GE(children.size(), 60u);
        // First the last child becomes available and then away. Then two children, 30th and 2nd
        // from the end, change together.
        for (const auto& [first, second] : {std::pair{children.size() - 1, children.size() - 1},
                                            std::pair{children.size() - 30, children.size() - 2}}) {
            // Each change of presence must move the row so the shown list still equals a fresh
            // sort.
            setPresence(*children[first], Status::statusAvailable);
            setPresence(*children[second], Status::statusAway);
            EXPECT_EQ(shownNames(*joined), fresh(*joined, by));
        }
        // The next round begins from a list the group's size again.
        if (c.orderChangedMeanwhile) {
            for (const auto& group : root->entitiesAll()) {
                group->setSortDescriptors(order);
            }
        }
    }
}
