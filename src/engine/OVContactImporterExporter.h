#pragma once

#include "engine/ContactFileFormats.h"
#include "engine/DelegateList.h"
#include "engine/OVContactManager.h"
#include "engine/WorkSlice.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/VCard.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class EngineContext;

// Callbacks of the contact importer-exporter: exactly one for each request.
class OVContactImporterExporterPro {
public:
    virtual ~OVContactImporterExporterPro() = default;
    virtual void ovieSuccess(int /*count*/) {}
    virtual void ovieFailure() {}
    // During an import, after each file read: `done` of `total` files.
    virtual void ovieProgress(int /*done*/, int /*total*/) {}
    // During an import, between the slices of a long file: the fraction read of the file that
    // `done` files of `total` come before.
    virtual void ovieFileProgress(int /*done*/, int /*total*/, double /*fraction*/) {}
    // During an import, once every file is read, between the slices of its writing: the
    // fraction written.
    virtual void ovieSaveProgress(double /*fraction*/) {}
};

// Reads contacts from CSV and vCard files into the contact store and writes the store's
// contacts out. Every request is answered once, on a later pass of the main loop, by
// ovieSuccess (the number of contacts imported or exported) or ovieFailure; lastError then
// says why it failed, with the line for a file that cannot be read. An import is all or
// nothing: the whole file is read before the store is touched, and what is written shows
// (and stays after a restart) only once all of it is. The files of a folder are read one a
// pass of the main loop, each reported by ovieProgress; a file is read a slice of a pass at a
// time (its bytes, its text made UTF-8, then its cards or rows), the slices reported by
// ovieFileProgress; the contacts are then written a slice of a pass at a time, reported by
// ovieSaveProgress, and published in one last pass.
// An import cancelled (cancelImport) before that pass imports nothing and fails.
class OVContactImporterExporter : public platform::Object,
                                  public DelegatingService<OVContactImporterExporterPro> {
public:
    static constexpr int formatCSV = 0;
    static constexpr int formatVCard = 1;
    static constexpr int formatMACADR = 3;

    explicit OVContactImporterExporter(std::shared_ptr<EngineContext> context = nullptr);

    // Imports the file at `filePath` (for vCard also a folder: each ".vcf" file in it). A
    // file, or the files of a folder together, of more than 16 MB is refused with its reason.
    // `fileDelimeter` is the CSV delimiter, empty for the one the header row uses. Forced
    // subscription wins over forced no subscription; with neither, contacts with an address
    // are watched. The system address book (formatMACADR) is not read here and fails.
    void doImport(int format, const std::string& filePath, const std::string& fileDelimeter,
                  bool forcePresenceSubscription, bool forceNoPresenceSubscription,
                  bool eraseExistingContacts);
    // Imports records read elsewhere (the people of an address book): written, reported,
    // cancelled and answered as a file's contacts are once read. `presenceSubscription`:
    // nullopt watches the contacts with an address.
    void importRecords(std::vector<ContactRecord> records, bool eraseExistingContacts,
                       std::optional<bool> presenceSubscription);
    // Exports every contact: for CSV to the file `filePath` (replaced whole, never left half
    // written), for vCard one "<name>.vcf" a contact into the existing folder `filePath`.
    void doExport(int format, const std::string& filePath);
    // Stops the import under way at its next slice: nothing of it is kept, and it fails
    // (lastError says it was cancelled). Nothing happens when no import is under way or its
    // contacts are being published already.
    void cancelImport();
    // Whether an import is under way (from doImport until its answer).
    bool importing() const { return !currentImport_.expired(); }
    // How much of an import's reading and writing one pass of the main loop does (about 8 ms
    // of work). Tests bound a pass by pieces of work (cards, rows, contacts) alone.
    void setPace(WorkPace pace) { pace_ = pace; }
    const WorkPace& pace() const { return pace_; }

    // Why the last request failed, "" after a success.
    const std::string& lastError() const { return lastError_; }
    // What the last successful import left out because the contacts had no field for it
    // ("2 values had no field left: Ann Lee: work 2, other 3"), "" when nothing.
    const std::string& lastNotice() const { return lastNotice_; }
    // The encoding the last successful import's file was read in ("UTF-8", "Windows-1252"; a
    // folder's several joined by ", "), "" for records read elsewhere.
    const std::string& lastEncoding() const { return lastEncoding_; }

private:
    struct ImportJob {
        std::vector<std::filesystem::path> files;
        std::size_t next = 0;
        int format = formatCSV;
        std::string delimiter;
        bool erase = false;
        std::optional<bool> subscription;
        std::vector<ContactRecord> records;
        // The file being read into fileBytes, a slice a pass, before its cards are read.
        std::optional<std::ifstream> file;
        std::string fileBytes;
        // The folder read (empty for a file alone), and the bytes of its files read before:
        // together they are bounded as a file is.
        std::filesystem::path folder;
        std::uintmax_t bytesOfFilesRead = 0;
        // The vCard or CSV file being read, between slices.
        std::optional<platform::VCardReader> cards;
        std::optional<contact_files::CSVContactReader> rows;
        // The records read before the file being read, and whether room was made for the
        // records the rest of it is likely to hold.
        std::size_t recordsBeforeFile = 0;
        bool roomMade = false;
        // The encodings the files were read in, each once.
        std::vector<std::string> encodings;
        // The contacts being written, once every file is read.
        std::shared_ptr<OVContactManager::ImportBatch> batch;
        bool written = false;
        bool cancelled = false;
    };
    // Reads on in the file job->next; false when the import failed.
    bool readSlice(ImportJob& job);
    // Once the file's first records are read, room for as many as the rest of it is likely
    // to hold (`fractionRead` of its text read): the list of records then grows in no later
    // pass, which would move every record read so far at once.
    static void makeRoomForTheRest(ImportJob& job, double fractionRead);
    // The next bytes of `file` into job.fileBytes: its whole contents once read (job.file then
    // empty), "" while more are to come, nullopt when it cannot be read (the import failed).
    std::optional<std::string> readFileSlice(ImportJob& job, const std::filesystem::path& file);
    void continueImport(const std::shared_ptr<ImportJob>& job);
    void answer(int count);
    void fail(std::string reason);

    // Writes on in the read contacts; true when it answered (success or failure).
    bool writeSlice(const std::shared_ptr<ImportJob>& job);

    std::shared_ptr<EngineContext> context_;
    WorkPace pace_;
    std::weak_ptr<ImportJob> currentImport_;
    std::string lastError_;
    std::string lastNotice_;
    std::string lastEncoding_;
};
