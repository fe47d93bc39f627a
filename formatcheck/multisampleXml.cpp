/*
 * Fetches the text of multisample.xml from a plain folder or from a ZIP archive, with the same
 * size limit for both. Failures are told through problem, so a caller has to test that and not
 * whether the text is empty.
 */
#include "formatcheck/instrumentReaders.h"

#include <zip.h>

#include <filesystem>
#include <memory>

namespace kelvanorix {

namespace {

constexpr std::size_t mostXmlBytes = 64u << 20;

struct zipCloser {
    // Closes the archive without writing anything back, which suits one opened just for reading.
    void operator()(zip_t* zip) const { zip_discard(zip); }
};
struct entryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

} // namespace

std::string multisampleXml(const std::string& path, std::string& problem) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return fileBytes((std::filesystem::path(path) / "multisample.xml").string(), problem,
                         mostXmlBytes);
    int code = 0;
    const std::unique_ptr<zip_t, zipCloser> zip(zip_open(path.c_str(), ZIP_RDONLY, &code));
    if (!zip) {
        zip_error_t why;
        zip_error_init_with_code(&why, code);
        problem = std::string("it is no ZIP archive: ") + zip_error_strerror(&why);
        zip_error_fini(&why);
        return {};
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size has to be known as well as the entry found, since it sizes the buffer below.
    if (zip_stat(zip.get(), "multisample.xml", 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        problem = "it holds no multisample.xml";
        return {};
    }
    // Tested before the buffer is allocated, because the size is whatever the archive claims.
    if (stat.size > mostXmlBytes) {
        problem = "its multisample.xml is larger than 64 MiB";
        return {};
    }
    // Declared after zip so that it is destroyed first, while the archive is still open.
    const std::unique_ptr<zip_file_t, entryCloser> entry(
        zip_fopen(zip.get(), "multisample.xml", 0));
    std::string text(static_cast<std::size_t>(stat.size), '\0');
    // A short read counts as a failure, or the text would end in the zeros it was filled with.
    if (!entry ||
        zip_fread(entry.get(), text.data(), text.size()) != static_cast<zip_int64_t>(text.size())) {
        problem = std::string("its multisample.xml could not be read: ") + zip_strerror(zip.get());
        return {};
    }
    return text;
}

} // namespace kelvanorix
