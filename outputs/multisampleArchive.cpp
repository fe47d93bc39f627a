/*
 * Packs an XML text and a set of sample files into one ZIP archive through libzip. The archive is
 * built at a staging path: addStored registers each entry, zip_close writes them all, and only
 * then does the commit follow. A step that fails earlier returns its error text with the commit
 * undone.
 */
#include "outputs/multisampleArchive.h"

#include "platform/stagedFile.h"

#include <zip.h>

#include <filesystem>
#include <memory>

namespace kelvanorix {

namespace {

// Discards instead of closing, so that an early return drops the archive without writing its
// entries.
struct archiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using openArchive = std::unique_ptr<zip_t, archiveCloser>;

// Adds source to archive as name, stored; the archive owns source from then on, or it is freed.
std::string addStored(zip_t* archive, const std::string& name, zip_source_t* source) {
    if (!source)
        return zip_strerror(archive);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // libzip takes over the source only when the add succeeds, so it is freed here but not after
    // the failure below, when the archive already owns it.
    if (index < 0) {
        zip_source_free(source);
        return zip_strerror(archive);
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)
        return zip_strerror(archive);
    return {};
}

} // namespace

std::string writeMultisampleArchive(const std::string& path, const std::string& xml,
                                    const std::vector<std::string>& files) {
    const std::filesystem::path where(path);
    stagedFile staged(where.parent_path().string(), where.filename().string());
    if (!staged.isReady())
        return staged.error();
    int error = 0;
    openArchive archive(zip_open(staged.stagingPath().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive) {
        zip_error_t why;
        zip_error_init_with_code(&why, error);
        std::string text = zip_error_strerror(&why);
        zip_error_fini(&why);
        return text;
    }
    // The text lives until the archive is written, in close below.
    std::string problem = addStored(
        archive.get(), "multisample.xml",
        zip_source_buffer(archive.get(), xml.data(), static_cast<zip_uint64_t>(xml.size()), 0));
    for (const std::string& file : files) {
        if (!problem.empty())
            return problem;
        // The folder part is dropped, so two files of the same name clash and the second add
        // fails. Their contents are read during zip_close, so the files must stay in place until
        // then.
        problem = addStored(archive.get(), std::filesystem::path(file).filename().string(),
                            zip_source_file(archive.get(), file.c_str(), 0, -1));
    }
    if (!problem.empty())
        return problem;
    // A failed close leaves the archive allocated, for archiveCloser to discard on return.
    if (zip_close(archive.get()) != 0)
        return zip_strerror(archive.get());
    archive.release(); // closed, and freed by the close
    return staged.commit() ? std::string() : staged.error();
}

} // namespace kelvanorix
