/*
 * Builds property blocks with the writer or from raw bytes, reads them back as byte lists, and
 * sets up the file-size limit and temporary directory that file tests use. Byte lists are ordinary
 * vectors, but blocks returned here sit on the module heap and must go through release, or
 * HeapTest::TearDown counts them as left behind. FileTest wraps that check: the live count is
 * taken before the directory is made and compared after it is removed.
 */
#include "propblock/blocks.h"

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace blocktest {

Bytes words(std::initializer_list<std::uint32_t> values) {
    Bytes out;
    for (std::uint32_t v : values) {
        // Lowest byte first on any host: 40 becomes 28 00 00 00 in hex.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes bytes_of(const PropBlock* block) {
    const auto* p = reinterpret_cast<const unsigned char*>(block);
    // The length comes from the block itself, so its size field must not exceed the allocation.
    return Bytes(p, p + orbnet::PropBlockSize(block));
}

PropBlock* heap_block(const Bytes& bytes) {
    void* p = orbnet::prop_heap_alloc(bytes.size());
    // An empty vector's data() may be null, which memcpy must not get even for zero bytes.
    if (p && !bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    return static_cast<PropBlock*>(p);
}

void release(void* p) { orbnet::prop_heap_free(p); }

PropBlock* int_block(std::uint32_t block_id, std::initializer_list<std::uint32_t> item_ids,
                     std::uint32_t value) {
    orbnet::PropWriter* w = orbnet::PropWriterCreate(block_id, 0, 0);
    for (std::uint32_t id : item_ids) orbnet::PropWriterAddInt(w, id, static_cast<std::int32_t>(value));
    return orbnet::PropWriterFinish(w, nullptr);
}

PropBlock* block_of_size(std::uint32_t size) {
    // 28 is an empty block (16-byte header, 12-byte terminator) and 8 the item's id and size, so
    // 65552 leaves 65516 data bytes. A size below 36 would wrap round.
    const std::uint32_t data_size = size - 28 - 8;
    Bytes data(data_size);
    // i * 7 alone repeats every 256 bytes; i / 251 breaks that, so byte 0 is 0 and byte 256 is 1.
    for (std::uint32_t i = 0; i < data_size; ++i) data[i] = static_cast<unsigned char>(i * 7 + i / 251);
    orbnet::PropWriter* w = orbnet::PropWriterCreate(3, 4, 0);
    orbnet::PropWriterAdd(w, 1, data.data(), data_size, 0);
    return orbnet::PropWriterFinish(w, nullptr);
}

std::vector<std::uint32_t> item_ids(PropBlock* block) {
    std::vector<std::uint32_t> ids;
    // Bounded: a test block never has anywhere near this many items.
    for (PropItem* item = orbnet::PropBlockFirst(block); item && ids.size() < 1000;
         item = orbnet::PropItemNext(item)) {
        ids.push_back(orbnet::PropItemId(item));
    }
    return ids;
}

std::ptrdiff_t offset_of(const PropBlock* block, const PropItem* item) {
    return reinterpret_cast<const unsigned char*>(item) - reinterpret_cast<const unsigned char*>(block);
}

void* noaccess_page() { return orbtest::noaccess_page(); }

PropBlock** readonly_pointer_to(PropBlock* block) {
    return reinterpret_cast<PropBlock**>(orbtest::readonly_page_holding(block));
}

int open_file_count() { return orbtest::open_handle_count(); }

#ifndef _WIN32
FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
    old_limit_ = limit.rlim_cur;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    // Ignored before the limit drops, since the signal's default action ends the process.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    struct rlimit limit {};
    // Read again so that only the soft limit changes and the hard one stays as it is.
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = static_cast<rlim_t>(old_limit_);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::signal(SIGXFSZ, old_handler_);
}
#endif

void FileTest::SetUp() {
    HeapTest::SetUp();
    namespace fs = std::filesystem;
    std::mt19937_64 rng(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::error_code ec;
    for (int attempt = 0; attempt < 20; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("orbnet-propblock-" + std::to_string(rng()));
        // False for a name already taken as well as for an error, so either leads to another
        // random name.
        if (fs::create_directory(candidate, ec)) {
            dir_ = candidate;
            return;
        }
    }
    FAIL() << "could not make a temporary directory";
}

void FileTest::TearDown() {
    std::error_code ec;
    // dir_ is empty when SetUp found no directory. The error code keeps a failed removal from
    // throwing past the heap check below.
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    HeapTest::TearDown();
}

std::vector<std::string> FileTest::names() const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) out.push_back(entry.path().filename().string());
    // Directory iteration has no set order; sorting lets tests compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

Bytes FileTest::read_file(const std::string& p) {
    // A file that cannot be opened reads as an empty list, just like an empty file.
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void FileTest::write_file(const std::string& p, const Bytes& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace blocktest
