#pragma once

#include <memory>
#include <new>
#include <utility>

namespace zyr_test
{
// Ends the object that p holds and makes another T of args in its storage,
// so at the same address: for tests of code that must tell a new object
// from a freed one whose address it took, as an allocator may hand out the
// freed block again. p must hold a T itself, not an object of a class
// derived from T.
template <class T, class... Args>
T& remakeInPlace(std::unique_ptr<T>& p, Args&&... args)
{
    T* at = p.release();
    at->~T();
    p.reset(new (at) T(std::forward<Args>(args)...));
    return *p;
}
}  // namespace zyr_test
