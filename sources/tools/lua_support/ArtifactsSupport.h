#pragma once

// The artifacts' script classes: Artifact (each object shares its artifact,
// which stays valid after the list let it go), ArtifactList and
// ArtifactProtections (by pointer into the loaded base, refused once that
// base is released), the helper ArtifactsHelper on the current base's list,
// the static tower class BaseTower, and the star-base helper's rows
// getArtifactProtections, getBuildingPower and getPower.

#include "gameAPI/logic/artifacts/Artifact.h"
#include "gameAPI/logic/artifacts/ArtifactList.h"
#include "gameAPI/logic/artifacts/ArtifactProtections.h"
#include "tools/lua_support/StarBaseSupport.h"

#include <vector>

ZYR_LUA_TYPE(gameAPI::Artifact)
ZYR_LUA_TYPE(gameAPI::ArtifactList)
ZYR_LUA_TYPE(gameAPI::ArtifactProtections)

namespace lua_support
{
// An artifact as a script object that shares it; nil for null.
int pushArtifact(lua_State* L, const gameAPI::ArtifactList::ArtifactPtr& artifact);

void appendStarBaseHelperArtifactRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass);
// Each at its place in the export unit's class order.
void addBaseTowerClass();
void addArtifactClasses();
void addArtifactProtectionsClass();
}  // namespace lua_support
