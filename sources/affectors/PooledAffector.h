#pragma once

#include "affectors/affector_buffer.h"
#include "graphics/2d/GameSprite.h"

#include <new>
#include <utility>

// The pool side of a concrete kind: `create` builds one in the kind's pool
// (general memory when it is empty), `release` gives it back there, and
// `clone` copies every field into a new one.
template <class Derived, class Base>
class PooledAffector : public Base
{
public:
    using Base::Base;

    // Null only when general memory fails.
    template <class... Args>
    static Derived* create(Args&&... args)
    {
        void* memory = affector_buffer::getFromBuffer<Derived>();
        return memory ? new (memory) Derived(std::forward<Args>(args)...) : nullptr;
    }

    void release() override { affector_buffer::returnToBuffer(static_cast<Derived*>(this)); }
    GameSprite::Affector* clone() override { return create(static_cast<const Derived&>(*this)); }
};
