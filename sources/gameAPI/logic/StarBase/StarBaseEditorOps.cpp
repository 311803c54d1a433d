// The layout editor's operations on a base in editor mode: the objects the
// preset places are created at load; scripts place the others, take them
// back, start over and publish the layout. Every position change is sent as
// an editor action.
#include "core/Assert.h"
#include "core/Log.h"
#include "gameAPI/logic/Decoration/Decoration.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/camera/Camera.h"
#include "gameplay/game/Game.h"
#include "gameplay/input/InputManager.h"
#include "gameplay/map/Map.h"
#include "graphics/render/Render.h"

#include "gs_protocol.pb.h"
#include "profile_data.pb.h"

#include <cmath>

namespace gameAPI
{
namespace
{
using protocol::NamedUniParam;
constexpr const char* kPublishPath = "proto_gs_api/star_base/editor/publish";

// Has the shape of the callback that StarBaseEditor::findFreeCell calls for a candidate cell. The
// unused pointer is the caller's context, for which editorFindFreeCell passes null.
bool squareFits(void*, int32_t x, int32_t y, int32_t size)
{
    return map::canEstablishSquare(Vec2(float(x), float(y)), size);
}

// The cell under the screen's centre, each coordinate toward zero to an even
// number; the map's centre without a renderer.
Vec2 screenCentreCell()
{
    Render* render = Render::get();
    // The map's centre also stands in while the camera is not initialised, because screenToScene
    // depends on it.
    if (!render || !camera::isInited())
        return Vec2(float(map::kMapWidth / 2), float(map::kMapHeight / 2));
    const Vec2 cell = map::posToCell(camera::screenToScene(render->getScreenSize() * 0.5f));
    // Halving, cutting off the fraction and doubling gives the even number: 37.8 becomes 18.9,
    // then 18, then 36. A negative value moves up toward zero, so -3 gives -2.
    return Vec2(float(int32_t(cell.x * 0.5f) * 2), float(int32_t(cell.y * 0.5f) * 2));
}

// Turns the position stored in a profile record, which is in server coordinates, into a map cell.
// editorReset uses it for objects that have no position in the layout.
Vec2 recordCell(const game_logic::common::Position& position)
{
    return map::fromServerCoord(float(position.x()), float(position.y()));
}

// Only queues the action; the caller has to store the same cell in mEditor itself. Both
// coordinates go out lowered by 2, so cell (10, 14) is sent as x 8, y 12.
void sendPosition(bool isDecor, uint32_t uid, const Vec2& cell)
{
    protocol::sendEditorAction(isDecor ? protocol::sbeaDecorationSetPosition : protocol::sbeaBuildingSetPosition,
                               {NamedUniParam("objUID", int32_t(uid)), NamedUniParam("x", map::wholeCell(cell.x) - 2),
                                NamedUniParam("y", map::wholeCell(cell.y) - 2)});
}
}  // namespace

// More than a plain query: in any other mode it is a failed check, not a quiet false. Call it only
// where editor mode is expected.
bool StarBase::isEditor() const
{
    return ZYR_CHECK_TEXT(mMode == modeEditor, "mMode == modeEditor");
}

// Has to run before createEditorDecorations, because the mEditor.init call here loads the records
// and the positions of preset 0 that both methods look up. Without a preset in the profile it
// returns before that and creates nothing.
void StarBase::createEditorBuildings(const game_logic::profile_data::ProfileData& profile)
{
    if (!ZYR_CHECK_TEXT(profile.star_base_presets_size() > 0, "profileData->star_base_presets_size() > 0"))
        return;
    mEditor.init(profile.star_base().buildings(), profile.star_base().decorations(), profile.star_base_presets(0));
    for (const auto& record : profile.star_base().buildings())
    {
        Vec2 cell;
        // A record without a position in the preset gets no object now. It stays available through
        // editorGetGroupBuilding until editorBuild places it.
        if (!mEditor.getPosition(false, record.uid(), &cell))
            continue;
        Building* building = Building::createFromProto(this, &record);
        if (ZYR_CHECK_TEXT(building, "building"))
            building->setMapPosition(cell);
    }
}

// Relies on mEditor having been filled by createEditorBuildings and does not initialise it itself.
void StarBase::createEditorDecorations(const game_logic::profile_data::ProfileData& profile)
{
    for (const auto& record : profile.star_base().decorations())
    {
        Vec2 cell;
        // The room check comes second, so it is made only for decorations that the preset places.
        // When the list is full the record is skipped and the loop goes on.
        if (!mEditor.getPosition(true, record.uid(), &cell) || !ZYR_CHECK(mDecorations.canAdd()))
            continue;
        if (Decoration* decoration = Decoration::createFromInfo(&record, this))
            decoration->placeAt(cell);
    }
}

// Clears the layout position and tells the server, but leaves the standing object alone;
// editorBuildingRemove and editorDecorationRemove delete objects. Once the position is gone,
// editorGetGroupBuilding offers the entry again and editorBuild accepts its UID.
void StarBase::editorRemove(bool isDecor, uint32_t uid)
{
    if (!isEditor())
        return;
    mEditor.removePosition(isDecor, uid);
    protocol::sendEditorAction(isDecor ? protocol::sbeaDecorationRemovePosition : protocol::sbeaBuildingRemovePosition,
                               {NamedUniParam("objUID", int32_t(uid))});
    protocol::sendActionsForced(true);
}

// Empties the layout with one action for the whole base instead of one per object. The objects
// themselves are not deleted here.
void StarBase::editorRemoveAll()
{
    if (!isEditor())
        return;
    mEditor.clearPositions();
    const int32_t hqType = isSpaceBase() ? buildings::btSpaceHeadquarters : buildings::btHeadquarters;
    if (!mBuildings[hqType].empty())
    {
        const Building* hq = mBuildings[hqType].front();
        // The headquarters cannot be deleted by editorBuildingRemove, so it needs its position
        // back after the clearing. Otherwise editorBuild would no longer refuse its UID as already
        // placed.
        mEditor.setPosition(false, hq->getUID(), hq->getPosition());
    }
    protocol::sendEditorAction(protocol::sbeaRemoveAllPositions);
    protocol::sendActionsForced(true);
}

// Touches only the positions held by mEditor: it creates no object and sends no action, both of
// which editorReset does.
void StarBase::editorResetPositions()
{
    if (isEditor())
        mEditor.resetPositions();
}

// Walks all building and decoration records and creates the objects that are not standing, leaving
// out the headquarters. Objects already on the base are neither moved nor created twice, and a
// record that fails to produce an object is skipped without stopping the rest.
void StarBase::editorReset()
{
    if (!isEditor())
        return;
    getDronesOfKind(isSpaceBase()).clearPodDrones();
    for (int32_t i = 0; i < mEditor.getRecordsCount(false); ++i)
    {
        const game_logic::builds::Build* record = mEditor.getBuildingRecord(i);
        // One object per UID: a record whose object stands already is kept as it is.
        if (record->type() == game_logic::builds::btHeadquarters || getBuildingByUID(record->uid()))
            continue;
        Building* building = Building::createFromProto(this, record);
        if (!ZYR_CHECK_TEXT(building, "building"))
            continue;
        game::createBuildingMapObject(building);
        // The null output asks only whether a position exists. One already in the layout is kept,
        // and just an entry without one takes the position from its own record.
        if (!mEditor.getPosition(false, record->uid(), nullptr))
            mEditor.setPosition(false, record->uid(), recordCell(record->position()));
    }
    for (int32_t i = 0; i < mEditor.getRecordsCount(true); ++i)
    {
        const game_logic::decorations::Decoration* record = mEditor.getDecorationRecord(i);
        bool standing = false;
        // Buildings have getBuildingByUID for this test; for decorations the list is scanned for
        // each record.
        for (const Decoration* decoration : mDecorations)
            standing = standing || decoration->getUID() == record->uid();
        if (standing)
            continue;
        Decoration* decoration = Decoration::createFromInfo(record, this);
        if (!decoration)
            continue;
        game::createBaseObjectMapObject(decoration);
        if (!mEditor.getPosition(true, record->uid(), nullptr))
            mEditor.setPosition(true, record->uid(), recordCell(record->position()));
    }
    // One action covers the whole reset, so the positions filled in by the two loops are not sent
    // one by one.
    protocol::sendEditorAction(protocol::sbeaResetPositions);
    protocol::sendActionsForced(true);
}

// Returns (0, 0) outside editor mode or for an entry without a position, so the result alone
// cannot be told from a real cell (0, 0).
Vec2 StarBase::editorGetPosition(bool isDecor, uint32_t uid) const
{
    Vec2 cell(0, 0);
    if (isEditor() && !mEditor.getPosition(isDecor, uid, &cell))
        ZYR_REPORT("false");
    return cell;
}

bool StarBase::editorIsAllBuildingsInstalled() const
{
    return isEditor() && mEditor.isAllInstalled();
}

// Publishes only a complete layout; with entries still to be placed it returns without a request.
// The caller gets no result, and a request that could not be started is only logged.
void StarBase::editorPublish()
{
    if (!isEditor() || !mEditor.isAllInstalled())
        return;
    // Queued position changes have to leave before the request, since editorBuild does not force
    // its own action out. The request carries no layout data, so the server must already have
    // those changes.
    protocol::sendActionsForced(false);
    const gs_protocol::KeyValues none;
    const GSProtocol::Handle handle = protocol::makeRequest(kPublishPath, none, profile::getGameAPIQueue());
    if (!ZYR_CHECK_TEXT(handle != GSProtocol::GS_HANDLE_INVALID, "handle != GS_HANDLE_INVALID"))
        ZYR_LOG_ERROR("editorPublish() request \"%s\" failed.\n", kPublishPath);
}

int32_t StarBase::editorGetGroupSize(int32_t group) const
{
    if (!isEditor())
        return 0;
    if (!ZYR_CHECK_TEXT(group >= 0 && group < StarBaseEditor::numBuildGroups, "bg != BuildGroup::numBuildGroups"))
        return 0;
    return mEditor.getGroupSize(group);
}

// Gives null for an entry that is already placed as well as for one that does not exist, so a null
// met while walking a group does not mean its end. A negative index turns into a large unsigned
// one, -1 into 4294967295, and is left to getBuildInfo.
const StarBaseEditor::BuildInfo* StarBase::editorGetGroupBuilding(int32_t group, int32_t index) const
{
    if (!isEditor())
        return nullptr;
    const StarBaseEditor::BuildInfo* info = mEditor.getBuildInfo(group, uint32_t(index));
    if (!info || mEditor.getPosition(group == StarBaseEditor::Decorations, info->uid, nullptr))
        return nullptr;
    return info;
}

bool StarBase::editorFindFreeCell(int32_t size, const Vec2& start, Vec2& result) const
{
    return StarBaseEditor::findFreeCell(size, start, map::kMapWidth, map::kMapHeight, squareFits, nullptr, result);
}

// Finds the record, then a free cell, creates the object there and only then stores and sends the
// position. A failure at any step before that leaves the layout and the server unchanged.
void StarBase::editorBuild(bool isDecor, uint32_t uid)
{
    if (!isEditor())
        return;
    // One object per UID: a placed entry is not built again.
    if (mEditor.getPosition(isDecor, uid, nullptr))
    {
        ZYR_REPORT("!editorIsPlaced(uid)");
        return;
    }
    Vec2 start = screenCentreCell();
    // Either cell is only where the search begins; the object may land on another one if the
    // square there does not fit.
    if (game::editorIsPrebuilderMode())
    {
        start = input_manager::getPrebuilderCell();
        ZYR_CHECK_TEXT(start.x != -1, "game::editorGetBuildingCell().x != -1");
        ZYR_CHECK_TEXT(start.y != -1, "game::editorGetBuildingCell().y != -1");
    }
    // At most one of the two pointers is set, chosen by isDecor. The null test below therefore
    // catches an unknown UID, and the later branches on isDecor use the pointer that was checked.
    const game_logic::decorations::Decoration* decorationRecord = isDecor ? mEditor.findDecorationRecord(uid) : nullptr;
    const game_logic::builds::Build* buildingRecord = isDecor ? nullptr : mEditor.findBuildingRecord(uid);
    if (!decorationRecord && !buildingRecord)
    {
        ZYR_REPORT("false");
        return;
    }
    const int32_t size =
        isDecor ? Decoration::getSize(Decoration::fromProtocolType(int32_t(decorationRecord->decoration_type())))
                : Building::getSizeOnMap(buildings::typeFromProto(buildingRecord->type()));
    Vec2 cell;
    // Searching before creating means that a map without room leaves no object to take back.
    if (!editorFindFreeCell(size, start, cell))
    {
        ZYR_REPORT("false");
        return;
    }
    if (isDecor)
    {
        Decoration* decoration = Decoration::createFromInfo(decorationRecord, this);
        if (!ZYR_CHECK_TEXT(decoration, "decoration"))
            return;
        decoration->placeAt(cell);
        game::createBaseObjectMapObject(decoration);
    }
    else
    {
        Building* building = Building::createFromProto(this, buildingRecord);
        if (!ZYR_CHECK_TEXT(building, "building"))
            return;
        building->setMapPosition(cell);
        game::createBuildingMapObject(building);
    }
    // This entry is what makes a second editorBuild for the same UID stop at the top, so it is
    // written only once the object exists.
    mEditor.setPosition(isDecor, uid, cell);
    sendPosition(isDecor, uid, cell);
}

// Deletes the object only; the layout position is cleared separately by editorRemove. After a true
// result the pointer must not be used again, while a refusal leaves the building standing.
bool StarBase::editorBuildingRemove(Building* building)
{
    if (!ZYR_CHECK_TEXT(mMode == modeEditor && building, "mMode == modeEditor && building"))
        return false;
    const int32_t type = building->getBuildingType();
    if (type == buildings::btHeadquarters || type == buildings::btSpaceHeadquarters)
    {
        ZYR_REPORT("Nobody can create or remove headquaters!");
        return false;
    }
    building->removeAndDelete();
    return true;
}

// Works like editorBuildingRemove, but no decoration type is refused. The pointer is dead after a
// true result.
bool StarBase::editorDecorationRemove(Decoration* decoration)
{
    if (!ZYR_CHECK_TEXT(mMode == modeEditor && decoration, "mMode == modeEditor && decoration"))
        return false;
    Decoration::destroy(decoration);
    return true;
}
}  // namespace gameAPI
