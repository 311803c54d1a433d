/*
 * Numbers placed objects from one counter and has the star base drop an object's processes when
 * the object is destroyed.
 */
#include "gameAPI/logic/BaseObject/BaseObject.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"

namespace gameAPI
{
namespace
{
// The last object id given out, program-wide.
uint32_t gLastUID = 0;
}  // namespace

BaseObject::BaseObject(StarBase* starBase) : mStarBase(starBase)
{
    ZYR_CHECK_TEXT(mStarBase != nullptr, "mStarBase != NULL");
}

BaseObjectUID::BaseObjectUID(StarBase* starBase, uint32_t uid) : BaseObject(starBase)
{
    mUID = int32_t(uid != 0 ? uid : nextUID());
    // An id above 2147483647 turns negative in the signed field and fails here.
    ZYR_CHECK(mUID > 0);
}

BaseObjectUID::~BaseObjectUID()
{
    if (mStarBase)
        mStarBase->dropProcessesOf(this);
}

uint32_t BaseObjectUID::nextUID()
{
    // Increments before returning, so after setNextUID(41) the next object gets 42.
    return ++gLastUID;
}

void BaseObjectUID::setNextUID(uint32_t value)
{
    gLastUID = value;
}

uint32_t BaseObjectUID::getLastUID()
{
    return gLastUID;
}
}  // namespace gameAPI
