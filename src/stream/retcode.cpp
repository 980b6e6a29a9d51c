// The return-code message: a 4-byte little-endian length, then a property
// block (id 1) holding the code in its item with id 1.
#include "propblock/bytes.h"
#include "propblock/heap.h"
#include "propblock/propblock.h"
#include "stream/transfer.h"

namespace orbnet {
namespace {

constexpr int kStepSeconds = 10;     // every send and receive of the exchange
constexpr std::uint32_t kCodeBlock = 1;
constexpr std::uint32_t kCodeItem = 1;
// The block of one code: header, the 4-byte item and the terminator.
constexpr std::uint32_t kCodeBlockBytes = kPropEmptyBlockBytes + kPropItemHeaderBytes + 4;
// A sender of this library announces 40 bytes; refusing far larger
// announcements keeps a hostile peer from making the host allocate them.
constexpr std::uint32_t kMaxMessage = 65536;

// Reads the 4-byte length field, however many pieces it arrives in.
bool receive_length(OrbNetHandle handle, std::uint32_t* length, platform::TransferLimit& limit) {
    unsigned char field[4];
    if (guarded_receive_all(handle, reinterpret_cast<char*>(field), 4, limit) < 0) return false;
    *length = load_le32(field);
    return true;
}

// The code in a received message, read only within its bytes.
bool code_of(unsigned char* message, std::uint32_t length, int* code) {
    if (!PropBlockWellFormed(message, length)) return false;
    auto* block = reinterpret_cast<PropBlock*>(message);
    if (PropBlockId(block) != kCodeBlock) return false;
    PropItem* item = PropBlockFind(block, kCodeItem);
    if (!item || PropItemSize(item) < 4) return false;
    *code = static_cast<std::int32_t>(load_le32(PropItemData(item)));
    return true;
}

}  // namespace
}  // namespace orbnet

using namespace orbnet;

extern "C" ORBNET_API int ORBNET_CALL OrbNetSendRetCode(OrbNetHandle handle, int code) {
    // The block is built right behind its length field, and both leave in
    // one send call. Sent apart, the block would wait for the peer to
    // acknowledge the field (TCP holds a small segment back while another
    // is unacknowledged), and a peer that answers only after the whole
    // message delays that acknowledgement: every message would stall for
    // the delayed-ACK time, 40 ms or more. The bytes on the wire are the same.
    unsigned char message[4 + kCodeBlockBytes];
    PropWriter* writer = PropWriterCreateIn(kCodeBlock, 0, message + 4);
    PropWriterAddInt(writer, kCodeItem, code);
    PropBlock* block = PropWriterFinish(writer, nullptr);
    if (!block) return -1;

    const std::uint32_t size = PropBlockSize(block);
    store_le32(message, size);
    const int result = guarded_send_all(handle, message, 4 + size, kStepSeconds);
    return result == static_cast<int>(4 + size) ? static_cast<int>(size) : result;  // the block's size
}

extern "C" ORBNET_API int ORBNET_CALL OrbNetRecvRetCode(OrbNetHandle handle) {
    std::uint32_t length = 0;
    // The receives of one message share one limit: the first puts it on
    // the socket, the rest find it there, so a message costs one option
    // call however it arrives.
    platform::TransferLimit limit{kStepSeconds};
    // A length of 0 (no block) and one above the bound are refused before
    // anything is allocated or read on.
    if (!receive_length(handle, &length, limit) || length == 0 || length > kMaxMessage) return -1;
    auto* message = static_cast<unsigned char*>(prop_heap_alloc(length));
    if (!message) return -1;
    int code = -1;  // stays so unless a whole, well-formed message holds one
    if (guarded_receive_all(handle, reinterpret_cast<char*>(message), length, limit) >= 0)
        code_of(message, length, &code);
    prop_heap_free(message);
    return code;
}
