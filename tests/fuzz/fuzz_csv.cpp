// Contact files in CSV: bytes in any encoding, a header row naming the columns, quoted fields.
// The reader answers records or an error with its line; what it reads the program's own export
// writes out again, and that reads back. Read a few bytes and a row at a time, as an import
// reads a long file, it gives the same.

#include "FuzzSupport.h"
#include "engine/ContactFileFormats.h"
#include "platform/foundation/VCard.h"

#include <optional>
#include <variant>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(fuzz::text(data, size));
    // Made UTF-8 a few bytes a step, the text is what it is made in one go.
    platform::ContactFileText sliced(text, platform::ContactFileText::Goal::Utf8);
    std::optional<platform::VCardError> slicedError;
    while (!slicedError && !sliced.ready())
        slicedError = sliced.step(5);
    if (const auto error = contact_files::prepareText(text)) {
        FUZZ_CHECK(error->line >= 0);
        FUZZ_CHECK(slicedError && slicedError->line == error->line &&
                   slicedError->message == error->message);
        error->description();
        return 0;
    }
    FUZZ_CHECK(!slicedError && sliced.text().substr(sliced.start()) == text);
    FUZZ_CHECK(fuzz::isUtf8(text));
    // The delimiter found from the header, and each one given.
    for (std::string_view delimiter : {"", ",", ";", "\t"}) {
        const ContactParseResult result = contact_files::parseCSV(text, delimiter);
        {
            contact_files::CSVContactReader reader(text, delimiter);
            std::vector<ContactRecord> sliced;
            std::optional<ContactFileError> error;
            while (!error && !reader.atEnd()) {
                error = reader.read(sliced, 1, 5);
            }
            if (const auto* whole = std::get_if<ContactFileError>(&result)) {
                FUZZ_CHECK(error && error->description() == whole->description());
            } else {
                FUZZ_CHECK(!error && sliced == std::get<std::vector<ContactRecord>>(result));
            }
        }
        if (const auto* error = std::get_if<ContactFileError>(&result)) {
            FUZZ_CHECK(error->line >= 0);
            continue;
        }
        const auto& records = std::get<std::vector<ContactRecord>>(result);
        for (const ContactRecord& record : records) {
            contact_files::fallbackDisplayName(record);
            for (const auto& [name, value] : record.fields)
                contact_files::roleOfField(name);
        }
        if (records.empty())
            continue;
        const ContactParseResult again = contact_files::parseCSV(contact_files::writeCSV(records));
        FUZZ_CHECK(std::holds_alternative<std::vector<ContactRecord>>(again));
    }
    return 0;
}
