#include "engine/OVContactImporterExporter.h"

#include "engine/ContactFileFormats.h"
#include "engine/EngineContext.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <set>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

std::string lowercase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The bytes of a file read in one pass.
constexpr std::size_t kFileBytesAPass = 4u << 20;
// The cards or rows read between two looks at the clock, and the bytes of a file looked at or
// converted between them (a field of many megabytes is read across looks, a text made UTF-8
// across many).
constexpr std::size_t kCardsBetweenLooks = 32;
constexpr std::size_t kBytesBetweenLooks = 256u << 10;
// The largest import: a file, or the files of a folder together. Some 80,000 contacts of an
// address book's export fit; the text is checked and converted (UTF-16, an 8-bit character
// set) a slice at a time like the rest of the reading, the contacts are kept whole until they
// are written.
constexpr std::uintmax_t kMostImportBytes = 16u << 20;

std::string tooLarge(const fs::path& file) {
    return file.filename().string() + " is larger than " +
           std::to_string(kMostImportBytes >> 20) +
           " MB; a contacts file that large is not imported (split it into smaller files)";
}

std::string folderTooLarge(const fs::path& folder) {
    return "the .vcf files of " + folder.filename().string() + " are larger than " +
           std::to_string(kMostImportBytes >> 20) +
           " MB together; so many contacts are not imported at once (import them a few files "
           "at a time)";
}

// Why a file cannot be read, as the import says it ("name.csv, line 7: ...").
std::string fileFailure(const fs::path& file, const ContactFileError& error) {
    return file.filename().string() + ", " + error.description();
}

// Every ".vcf" file of a folder, by name.
std::vector<fs::path> vCardFilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code code;
    for (const auto& entry : fs::directory_iterator(folder, code)) {
        if (entry.is_regular_file(code) && lowercase(entry.path().extension().string()) == ".vcf") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// How many of the records' notes `which` picks there are, and a list naming the first few
// contacts they belong to ("Ann Lee: email a@x, other b@x; Bob: ...").
std::pair<std::size_t, std::string> notesOf(const std::vector<ContactRecord>& records,
                                            std::vector<std::string> ContactRecord::*which) {
    constexpr std::size_t kNamed = 5;
    std::size_t count = 0;
    std::size_t named = 0;
    std::string list;
    for (const auto& record : records) {
        const auto& notes = record.*which;
        if (notes.empty()) {
            continue;
        }
        count += notes.size();
        if (named++ < kNamed) {
            std::string values;
            for (const auto& note : notes) {
                values += (values.empty() ? "" : ", ") + note;
            }
            list += (list.empty() ? "" : "; ") + record.displayName + ": " + values;
        }
    }
    if (named > kNamed) {
        list += "; and " + std::to_string(named - kNamed) + " more contacts";
    }
    return {count, list};
}

// Says which values were left out or cut, naming the first few contacts they belong to.
std::string droppedNotice(const std::vector<ContactRecord>& records) {
    std::string notice;
    if (const auto [count, list] = notesOf(records, &ContactRecord::dropped); count > 0) {
        notice = std::to_string(count) + (count == 1 ? " value" : " values") +
                 " had no field left and " + (count == 1 ? "was" : "were") +
                 " not imported: " + list;
    }
    if (const auto [count, list] = notesOf(records, &ContactRecord::refused); count > 0) {
        notice += (notice.empty() ? "" : ". ") + std::to_string(count) +
                  (count == 1 ? " value was" : " values were") + " cut or refused: " + list;
    }
    return notice;
}

// Adds the encoding a file was read in to those of the files before, once.
void noteEncoding(std::vector<std::string>& encodings, const std::string& encoding) {
    if (!encoding.empty() &&
        std::find(encodings.begin(), encodings.end(), encoding) == encodings.end()) {
        encodings.push_back(encoding);
    }
}

} // namespace

OVContactImporterExporter::OVContactImporterExporter(std::shared_ptr<EngineContext> context)
    : context_(context ? std::move(context) : std::make_shared<EngineContext>()) {}

void OVContactImporterExporter::answer(int count) {
    lastError_.clear();
    notifyDelegates([count](OVContactImporterExporterPro& d) { d.ovieSuccess(count); });
}

void OVContactImporterExporter::fail(std::string reason) {
    platform::Logf("Contacts: %@", reason);
    lastNotice_.clear();
    lastEncoding_.clear();
    lastError_ = std::move(reason);
    notifyDelegates([](OVContactImporterExporterPro& d) { d.ovieFailure(); });
}

void OVContactImporterExporter::doImport(int format, const std::string& filePath,
                                         const std::string& fileDelimeter,
                                         bool forcePresenceSubscription,
                                         bool forceNoPresenceSubscription,
                                         bool eraseExistingContacts) {
    // The import is under way (and can be cancelled) from here on.
    auto job = std::make_shared<ImportJob>();
    currentImport_ = job;
    context_->post([this, job, format, filePath, fileDelimeter, forcePresenceSubscription,
                    forceNoPresenceSubscription, eraseExistingContacts] {
        if (job->cancelled) {
            fail("the import was cancelled; no contact was imported");
            return;
        }
        if (format != formatCSV && format != formatVCard) {
            fail(format == formatMACADR
                     ? "the system address book is imported by the contact import window"
                     : "unknown import format " + std::to_string(format));
            return;
        }
        const auto phone = context_->phone();
        if (!phone || !phone->getContactManager()->hasSession()) {
            fail("contacts can be imported only while signed in");
            return;
        }
        if (filePath.empty()) {
            fail("no file to import was given");
            return;
        }
        const fs::path path(filePath);
        std::error_code code;
        std::vector<fs::path> files;
        if (fs::is_directory(path, code) && format == formatVCard) {
            files = vCardFilesIn(path);
            if (files.empty()) {
                fail("the folder " + filePath + " holds no .vcf file");
                return;
            }
            std::uintmax_t total = 0;
            for (const auto& file : files) {
                const auto size = fs::file_size(file, code);
                total += code ? 0 : size;
            }
            if (total > kMostImportBytes) {
                fail(folderTooLarge(path));
                return;
            }
            job->folder = path;
        } else if (fs::is_regular_file(path, code)) {
            files.push_back(path);
        } else {
            fail(filePath + (fs::exists(path, code) ? " is not a file" : " does not exist"));
            return;
        }
        job->files = std::move(files);
        job->format = format;
        job->delimiter = fileDelimeter;
        job->erase = eraseExistingContacts;
        if (forcePresenceSubscription) {
            job->subscription = true;
        } else if (forceNoPresenceSubscription) {
            job->subscription = false;
        }
        continueImport(job);
    });
}

void OVContactImporterExporter::importRecords(std::vector<ContactRecord> records,
                                              bool eraseExistingContacts,
                                              std::optional<bool> presenceSubscription) {
    // A job with every file read already: it goes straight to the writing.
    auto job = std::make_shared<ImportJob>();
    job->records = std::move(records);
    job->erase = eraseExistingContacts;
    job->subscription = presenceSubscription;
    currentImport_ = job;
    context_->post([this, job] { continueImport(job); });
}

std::optional<std::string> OVContactImporterExporter::readFileSlice(ImportJob& job,
                                                                    const fs::path& file) {
    std::error_code code;
    if (!job.file) {
        if (fs::is_directory(file, code)) {
            fail(file.filename().string() + " cannot be read");
            return std::nullopt;
        }
        job.file.emplace(file, std::ios::binary);
        job.fileBytes.clear();
        // Room for the whole file and the last slice's read past its end: the bytes read
        // are never moved.
        if (const auto size = fs::file_size(file, code); !code) {
            if (size > kMostImportBytes) {
                job.file.reset();
                fail(tooLarge(file));
                return std::nullopt;
            }
            job.fileBytes.reserve(static_cast<std::size_t>(size) + kFileBytesAPass);
        }
    }
    const std::size_t used = job.fileBytes.size();
    if (*job.file) {
        job.fileBytes.resize(used + kFileBytesAPass);
        job.file->read(job.fileBytes.data() + used, kFileBytesAPass);
        job.fileBytes.resize(used + static_cast<std::size_t>(job.file->gcount()));
    }
    if (!job.file->is_open() || job.file->bad()) {
        job.file.reset();
        job.fileBytes = {};
        fail(file.filename().string() + " cannot be read");
        return std::nullopt;
    }
    // A file that grows while it is read; the files of a folder that grow together.
    if (job.fileBytes.size() > kMostImportBytes) {
        job.file.reset();
        job.fileBytes = {};
        fail(tooLarge(file));
        return std::nullopt;
    }
    if (job.bytesOfFilesRead + job.fileBytes.size() > kMostImportBytes) {
        job.file.reset();
        job.fileBytes = {};
        fail(folderTooLarge(job.folder));
        return std::nullopt;
    }
    if (!job.file->eof()) {
        return std::string();
    }
    job.file.reset();
    job.bytesOfFilesRead += job.fileBytes.size();
    return std::exchange(job.fileBytes, {});
}

namespace {

// The records a file's first ones are enough to tell its size by.
constexpr std::size_t kRecordsToEstimateBy = 256;

} // namespace

void OVContactImporterExporter::makeRoomForTheRest(ImportJob& job, double fractionRead) {
    const std::size_t read = job.records.size() - job.recordsBeforeFile;
    if (job.roomMade || read < kRecordsToEstimateBy || fractionRead <= 0 || fractionRead >= 1) {
        return;
    }
    job.roomMade = true;
    // A quarter more than the first records foretell, so that longer ones later still fit.
    const auto likely = static_cast<double>(read) / fractionRead * 1.25;
    job.records.reserve(job.recordsBeforeFile + static_cast<std::size_t>(likely));
}

bool OVContactImporterExporter::readSlice(ImportJob& job) {
    const fs::path& file = job.files[job.next];
    if (!job.cards && !job.rows) {
        // The bytes come a slice a pass as well: a file of many megabytes never holds the loop
        // while the disk gives it.
        auto contents = readFileSlice(job, file);
        if (!contents) {
            return false;
        }
        if (job.file) {
            return true;
        }
        if (job.format == formatCSV) {
            job.rows.emplace(std::move(*contents), job.delimiter);
        } else {
            job.cards.emplace(std::move(*contents));
        }
        job.recordsBeforeFile = job.records.size();
        job.roomMade = false;
    }
    // The file's cards or rows are read a slice at a time: a long one lets the windows draw
    // between.
    WorkSlice slice(pace_);
    if (job.rows) {
        std::optional<ContactFileError> error;
        while (!error && !job.rows->atEnd() && !slice.spent()) {
            const std::size_t before = job.records.size();
            error = job.rows->read(job.records, std::min(kCardsBetweenLooks, slice.left()),
                                   kBytesBetweenLooks);
            slice.count(std::max<std::size_t>(job.records.size() - before, 1));
        }
        if (error) {
            fail(fileFailure(file, *error));
            return false;
        }
        makeRoomForTheRest(job, job.rows->fractionRead());
        if (job.rows->atEnd()) {
            noteEncoding(job.encodings, job.rows->encoding());
            job.rows.reset();
            ++job.next;
        }
        return true;
    }
    std::vector<platform::VCardCard> cards;
    std::optional<platform::VCardError> error;
    while (!error && !job.cards->atEnd() && !slice.spent()) {
        const std::size_t before = cards.size();
        error =
            job.cards->read(cards, std::min(kCardsBetweenLooks, slice.left()), kBytesBetweenLooks);
        slice.count(std::max<std::size_t>(cards.size() - before, 1));
    }
    for (const auto& card : cards) {
        if (auto record = contact_files::recordOfCard(card)) {
            job.records.push_back(std::move(*record));
        }
    }
    if (error) {
        fail(fileFailure(file, contact_files::fileErrorOf(std::move(*error))));
        return false;
    }
    makeRoomForTheRest(job, job.cards->fractionRead());
    if (job.cards->atEnd()) {
        noteEncoding(job.encodings, job.cards->encoding());
        job.cards.reset();
        ++job.next;
    }
    return true;
}

void OVContactImporterExporter::cancelImport() {
    if (auto job = currentImport_.lock(); job && !job->written) {
        job->cancelled = true;
    }
}

void OVContactImporterExporter::continueImport(const std::shared_ptr<ImportJob>& job) {
    const auto phone = context_->phone();
    const auto manager = phone ? phone->getContactManager() : nullptr;
    if (job->cancelled) {
        if (job->batch && manager) {
            manager->abandonImport(*job->batch);
        }
        fail("the import was cancelled; no contact was imported");
        return;
    }
    // Every file is read before anything is written, so that a damaged one imports nothing at
    // all; a file or a slice of one a pass of the loop, so that the windows stay responsive
    // meanwhile.
    if (job->next < job->files.size()) {
        if (!readSlice(*job)) {
            return;
        }
        const int done = static_cast<int>(job->next);
        const int total = static_cast<int>(job->files.size());
        if (job->cards || job->rows) {
            const double fraction =
                job->cards ? job->cards->fractionRead() : job->rows->fractionRead();
            notifyDelegates([&](OVContactImporterExporterPro& d) {
                d.ovieFileProgress(done, total, fraction);
            });
        } else {
            notifyDelegates([&](OVContactImporterExporterPro& d) { d.ovieProgress(done, total); });
        }
        context_->post([this, job] { continueImport(job); });
        return;
    }
    if (!manager || !manager->hasSession()) {
        if (job->batch && manager) {
            manager->abandonImport(*job->batch);
        }
        fail("contacts can be imported only while signed in");
        return;
    }
    if (!writeSlice(job)) {
        context_->post([this, job] { continueImport(job); });
    }
}

bool OVContactImporterExporter::writeSlice(const std::shared_ptr<ImportJob>& job) {
    const auto manager = context_->phone()->getContactManager();
    if (!job->batch) {
        auto begun = manager->beginImport(std::move(job->records), job->erase, job->subscription);
        job->records.clear();
        if (auto* error = std::get_if<std::string>(&begun)) {
            fail(*error);
            return true;
        }
        job->batch = std::move(std::get<std::shared_ptr<OVContactManager::ImportBatch>>(begun));
    }
    // The contacts are written a slice of a pass at a time, then published alone in a pass of
    // its own.
    if (!job->written) {
        WorkSlice slice(pace_);
        job->written = manager->importStep(*job->batch, slice);
        const double fraction = job->written ? 1.0 : job->batch->fraction();
        notifyDelegates([&](OVContactImporterExporterPro& d) { d.ovieSaveProgress(fraction); });
        return false;
    }
    auto imported = manager->finishImport(*job->batch);
    if (auto* error = std::get_if<std::string>(&imported)) {
        fail(*error);
        return true;
    }
    lastNotice_ = droppedNotice(job->batch->records());
    lastEncoding_.clear();
    for (const auto& encoding : job->encodings) {
        lastEncoding_ += (lastEncoding_.empty() ? "" : ", ") + encoding;
    }
    answer(std::get<int>(imported));
    return true;
}

void OVContactImporterExporter::doExport(int format, const std::string& filePath) {
    context_->post([this, format, filePath] {
        if (format != formatCSV && format != formatVCard) {
            fail("unknown export format " + std::to_string(format));
            return;
        }
        const auto phone = context_->phone();
        if (!phone || !phone->getContactManager()->hasSession()) {
            fail("contacts can be exported only while signed in");
            return;
        }
        if (filePath.empty()) {
            fail("no place to export to was given");
            return;
        }
        const auto records = phone->getContactManager()->contactRecords();
        const auto& files = platform::FileManager::defaultManager();
        const fs::path path(filePath);
        std::error_code code;
        std::string error;
        if (format == formatCSV) {
            if (fs::is_directory(path, code)) {
                fail(filePath + " is a folder");
                return;
            }
            const auto folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
            if (!fs::is_directory(folder, code)) {
                fail("the folder " + folder.string() + " does not exist");
                return;
            }
            if (!files.writeAtomically(path, contact_files::writeCSV(records), &error)) {
                fail("cannot write " + error);
                return;
            }
            lastNotice_.clear();
            lastEncoding_.clear();
            answer(static_cast<int>(records.size()));
            return;
        }
        if (!fs::is_directory(path, code)) {
            fail("the folder " + filePath + " does not exist");
            return;
        }
        // Contacts of the same name get " 2", " 3" ... so that none replaces another; names
        // are compared without regard to case for folders on such file systems.
        std::set<std::string> used;
        int written = 0;
        for (const auto& record : records) {
            const std::string base = contact_files::vCardFileName(record);
            const std::string stem = base.substr(0, base.size() - 4);
            std::string name = base;
            for (int n = 2; used.count(lowercase(name)); ++n) {
                name = stem + " " + std::to_string(n) + ".vcf";
            }
            used.insert(lowercase(name));
            // Each card is written whole or not at all.
            if (!files.writeAtomically(path / name, contact_files::writeVCard(record), &error)) {
                fail("cannot write " + error + " (" + std::to_string(written) + " of " +
                     std::to_string(records.size()) + " cards written)");
                return;
            }
            ++written;
        }
        lastNotice_.clear();
        lastEncoding_.clear();
        answer(written);
    });
}
