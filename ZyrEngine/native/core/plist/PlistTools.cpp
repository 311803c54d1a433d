#include "core/plist/PlistTools.h"

#include "core/Log.h"
#include "core/Memory.h"

namespace tools
{
plist::Element* loadPlistFromData(const void* data, uint32_t size, const char* path, file::StorageType storage,
                                  plist::Allocator* allocator)
{
    plist::LoadError error = plist::LoadError::None;
    plist::Element* root = plist::load(data, size, allocator, &error);
    if (error != plist::LoadError::None)
        ZYR_LOG_WARNING("Property list '%s' in storage '%s' is %s: %s\n", path ? path : "",
                        file::getStorageName(storage), root ? "damaged (kept)" : "not loaded",
                        plist::describeLoadError(error));
    return root;
}

plist::Element* loadPlistFromFile(const char* path, file::StorageType storage)
{
    uint32_t size = 0;
    uint8_t* data = file::readData(storage, path, &size);
    if (!data)
        return nullptr;
    plist::Element* root = loadPlistFromData(data, size, path, storage);
    zyr_free(data);
    return root;
}

bool savePlistToFile(const char* path, file::StorageType storage, const plist::Element* root, bool binary)
{
    uint32_t length = 0;
    uint8_t* buffer = plist::save(root, binary, &length);
    if (!buffer)
    {
        ZYR_LOG_INFO("Couldn't prepare plist for save to %s\n", path ? path : "");
        return false;
    }
    const bool res = file::writeData(storage, path, buffer, length, binary, false);
    zyr_free(buffer);
    return res;
}

plist::Element* cloneElement(const plist::Element* source, const char* name, plist::Allocator* allocator)
{
    if (!source)
        return nullptr;
    plist::Element* copy = plist::createElement(source->getType(), name, allocator);
    switch (source->getType())
    {
    case plist::tBool:
        static_cast<plist::Bool*>(copy)->setValue(static_cast<const plist::Bool*>(source)->getValue());
        break;
    case plist::tInt:
        static_cast<plist::Int*>(copy)->setValue(static_cast<const plist::Int*>(source)->getValue());
        break;
    case plist::tFloat:
        static_cast<plist::Float*>(copy)->setValue(static_cast<const plist::Float*>(source)->getValue());
        break;
    case plist::tData:
    case plist::tString:
    {
        uint32_t size = 0;
        const uint8_t* bytes = static_cast<const plist::Data*>(source)->getData(&size);
        if (bytes)
            static_cast<plist::Data*>(copy)->setData(bytes, size);
        break;
    }
    case plist::tArray:
    case plist::tDict:
    {
        const auto* from = static_cast<const plist::Array*>(source);
        auto* to = static_cast<plist::Array*>(copy);
        const uint32_t count = from->getNumElems();
        if (!to->resize(count))
            break;
        // Placed by index, so a dictionary keeps the source's order.
        for (uint32_t i = 0; i < count; ++i)
        {
            const plist::Element* child = from->begin()[i];
            to->Array::setValue(cloneElement(child, child ? child->getName() : nullptr, allocator), i);
        }
        break;
    }
    default:
        break;
    }
    return copy;
}
}  // namespace tools
