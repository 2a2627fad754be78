#pragma once
// One reference to one queued 188-byte packet. Copies share the bytes; the
// last reference to go gives the bytes back to the pool they came from.

#include <cstdint>
#include <memory>
#include <utility>

#include "ts/BufferPool.h"
#include "ts/TsPacket.h"

namespace ite {

class TsBuffer {
public:
    TsBuffer() noexcept = default;
    TsBuffer(std::shared_ptr<BufferPool::Bytes> data, BufferPool* pool) noexcept
        : data_(std::move(data))
        , pool_(pool)
        , bytes_(data_ ? data_->data() : nullptr)
    {
    }
    // A buffer taken from the pool, bound to it.
    static TsBuffer fromPool(BufferPool& pool) { return TsBuffer(pool.take(), &pool); }

    TsBuffer(const TsBuffer&) noexcept = default;
    TsBuffer(TsBuffer&& other) noexcept
        : data_(std::move(other.data_))
        , pool_(std::exchange(other.pool_, nullptr))
        , bytes_(std::exchange(other.bytes_, nullptr))
    {
    }
    TsBuffer& operator=(const TsBuffer& other) noexcept
    {
        if (this != &other) {
            release();
            data_ = other.data_;
            pool_ = other.pool_;
            bytes_ = other.bytes_;
        }
        return *this;
    }
    TsBuffer& operator=(TsBuffer&& other) noexcept
    {
        if (this != &other) {
            release();
            data_ = std::move(other.data_);
            pool_ = std::exchange(other.pool_, nullptr);
            bytes_ = std::exchange(other.bytes_, nullptr);
        }
        return *this;
    }
    ~TsBuffer() { release(); }

    bool empty() const noexcept { return !data_; }
    uint8_t* data() noexcept { return bytes_; }
    const uint8_t* data() const noexcept { return bytes_; }
    TsPacket packet() const noexcept { return TsPacket(bytes_); }

    // Drops this reference now; the bytes go back to the pool when it was
    // the last one.
    void release() noexcept
    {
        if (!data_)
            return;
        if (pool_ && data_.use_count() == 1)
            pool_->give(std::move(data_));
        else
            data_.reset();
        bytes_ = nullptr;
    }
    // The same on the reader thread, which takes no lock for it.
    void recycle() noexcept
    {
        if (!data_)
            return;
        if (pool_ && data_.use_count() == 1)
            pool_->recycle(std::move(data_));
        else
            data_.reset();
        bytes_ = nullptr;
    }

    void swap(TsBuffer& other) noexcept
    {
        data_.swap(other.data_);
        std::swap(pool_, other.pool_);
        std::swap(bytes_, other.bytes_);
    }

private:
    std::shared_ptr<BufferPool::Bytes> data_;
    BufferPool* pool_ = nullptr;
    // The 188 bytes of data_, which never move: one indirection less on
    // every access.
    uint8_t* bytes_ = nullptr;
};

} // namespace ite
