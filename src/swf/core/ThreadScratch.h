// Working storage a reader keeps per thread from one call to the next, so that its arrays are reused
// rather than grown anew for every list it reads. A call made while another one is using the storage
// (a read inside a read) gets storage of its own.
#pragma once
#include <cstddef>
#include <memory>

namespace quire {

// T provides Reset() (made empty for a new use) and Trim() (after a use: frees what an interrupted
// read left and drops the room a rare huge input made).
template <class T> class TScratchUse {
public:
  TScratchUse() {
    TSlot& Slot = Shared();
    if (Slot.Busy) {
      FOwn = std::make_unique<T>();
      FS = FOwn.get();
    } else {
      Slot.Busy = true;
      FS = &Slot.Value;
    }
    FS->Reset();
  }
  ~TScratchUse() {
    FS->Trim();
    if (!FOwn) Shared().Busy = false;
  }
  TScratchUse(const TScratchUse&) = delete;
  TScratchUse& operator=(const TScratchUse&) = delete;
  T* operator->() const { return FS; }
  T& operator*() const { return *FS; }

private:
  struct TSlot {
    T Value;
    bool Busy = false;
  };
  static TSlot& Shared() {
    thread_local TSlot Slot;
    return Slot;
  }
  std::unique_ptr<T> FOwn;
  T* FS;
};

// Drops a vector's room once it has grown past Keep elements.
template <class V> void TrimRoom(V& Vec, size_t Keep = size_t{1} << 16) {
  if (Vec.capacity() > Keep) V().swap(Vec);
}

} // namespace quire
