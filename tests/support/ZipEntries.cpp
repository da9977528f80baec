/*
 * Reads a zip from memory or from a file through libzip, returning each entry's name and bytes and
 * reporting every fault as a non-fatal test failure.
 */
#include "tests/support/ZipEntries.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <zip.h>

namespace tw::test {

std::vector<std::pair<std::string, std::string>> zipEntries(const std::string& bytes) {
    std::vector<std::pair<std::string, std::string>> out;
    zip_error_t error;
    zip_error_init(&error);
    // The buffer is only borrowed (freep 0); the archive is closed before return. ZIP_CHECKCONS
    // makes opening reject inconsistent archives.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        // After a failed open the source still belongs to the caller; once opened, zip_close
        // releases it.
        if (source)
            zip_source_free(source);
        ADD_FAILURE() << "not a zip: " << zip_error_strerror(&error);
        zip_error_fini(&error);
        return out;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        // An unreadable entry stays zero-filled at its stated size but is still listed.
        std::string content(st.size, '\0');
        if (zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0)) {
            EXPECT_EQ(zip_fread(file, content.data(), st.size), static_cast<zip_int64_t>(st.size));
            zip_fclose(file);
        } else {
            ADD_FAILURE() << "unreadable entry " << st.name;
        }
        out.emplace_back(st.name, content);
    }
    zip_close(archive);
    zip_error_fini(&error);
    return out;
}

std::vector<std::pair<std::string, std::string>> zipEntries(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    // Reads the whole file, then reuses the in-memory reader.
    return zipEntries(std::string(std::istreambuf_iterator<char>(in), {}));
}

} // namespace tw::test
