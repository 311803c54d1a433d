// The hero script classes: the creators' argument rule, the hero seen as a
// unit, the ability types, the pad's smaller method set, the hero model's
// disabled path, and with the test switch a small skeletal hero: its nodes
// as entities, scale, the three animations with their speeds and flashes,
// and the entity methods.
#include "tools/lua_support/HeroLogicLuaSupport.h"

#include "core/Memory.h"
#include "gameplay/map/MapTestFixture.h"
#include "gameplay/update_logic/heroes_logic/HeroModel.h"
#include "gameplay/update_logic/heroes_logic/HeroUpdateLogic.h"
#include "graphics/3d/Anim.h"
#include "graphics/3d/Model.h"
#include "graphics/render/Entity.h"
#include "tools/lua_support/PathfingerLuaSupport.h"

#include <string>
#include <vector>

namespace
{
using namespace qor_test;

// 24 frames of `joints` joints, the root at x = `x`.
Anim* makeAnim(const char* name, uint32_t joints, float x)
{
    // One block holds all the transforms, and nothing here frees it after it is handed to
    // Anim::create.
    auto* frames = static_cast<JointTransform*>(zyr_malloc(uint32_t(24 * joints * sizeof(JointTransform))));
    // Transforms are stored frame by frame, so f counts joint slots and not frames. With 3 joints
    // there are 72 slots, and f = 0, 3, 6 and so on are the root. The other joints stay at the
    // origin, and each rotation is the identity quaternion.
    for (uint32_t f = 0; f < 24 * joints; ++f)
        frames[f] = JointTransform{{f % joints == 0 ? x : 0.0f, 0, 0}, {0, 0, 0, 1}};
    return Anim::create(name, 24, joints, frames, 24);
}

// Runs script text through eval and then checks the C++ side directly. Lua globals set by one eval
// stay visible to the next, so the steps of a test build on each other.
class HeroLogicLuaSupportTest : public MapTest
{
protected:
    void TearDown() override
    {
        // The switch is global state, so it is turned off here to keep a test that enabled the
        // models from changing the next one.
        hero_model::setEnabled(false);
        lua_support::destroyAllPaths();
        // Drops the reference that each Model::create call gave to the fixture.
        for (Model* m : mModels)
            m->release();
        MapTest::TearDown();
    }
    // rfind from position 0 can match only at the very start, so this is a prefix test and an
    // "<error" later in the text does not count.
    static bool isError(const std::string& text) { return text.rfind("<error", 0) == 0; }
    // Leaves the newest created object in the globals t and o, which the later eval calls use.
    void object(const std::string& name, const std::string& answers = "")
    {
        create(name, answers);
        ASSERT_EQ(eval("t = created[#created] o = t.object return true"), "true");
    }
    // The team's hero: bones root, gunLeft and gunRigt; idle, walk and fire;
    // gun and flash models without bones.
    void makeHeroModels()
    {
        // Parents are given by index into this array, so the order matters: gunLeft is node 1 and
        // gunRigt node 2, one unit to either side of the root.
        Bone bones[3];
        bones[0].name = "root";
        bones[1].parent = 0;
        bones[1].name = "gunLeft";
        bones[1].position[0] = -1;
        bones[2].parent = 0;
        bones[2].name = "gunRigt";
        bones[2].position[0] = 1;
        Model* hero = Model::create(hero_model::kModelName, nullptr, bones, 3);
        ASSERT_NE(hero, nullptr);
        // The hero must go in first, because the tests reach its animations through mModels[0].
        mModels.push_back(hero);
        // Each clip gets its own root position: fire 1, idle 2, walk 3. The tests look up the
        // indices by name and do not rely on this order.
        float x = 1;
        for (const char* name : {"fire", "idle", "walk"})
        {
            Anim* anim = makeAnim(name, 3, x++);
            ASSERT_TRUE(hero->addAnimation(anim));
            // The model keeps its own hold on the animation after addAnimation, so the local
            // reference can go.
            anim->release();
        }
        for (const char* name : {hero_model::kGunModelName, hero_model::kFlashModelName})
            mModels.push_back(Model::create(name, nullptr, nullptr, 0));
        // Comes last, so a failed ASSERT above leaves the models switched off.
        hero_model::setEnabled(true);
    }

    std::vector<Model*> mModels;
};

// Follows one object through creation, refused creations and replacement of its logic, using the
// globals h and u as two script views of the same hero.
TEST_F(HeroLogicLuaSupportTest, TheCreatorTakesAPathOrNilAndTheHeroIsAlsoAUnit)
{
    object("h");
    // Concatenating the three values checks them in one string: fullShield 0, criticalDamage 1,
    // healing 2.
    EXPECT_EQ(eval("return HeroAbilityType.fullShield .. HeroAbilityType.criticalDamage .. HeroAbilityType.healing"),
              "012");
    ASSERT_EQ(eval("p = createPath({x = 10, y = 10}, 2, 1, pathFinder.kDefaulWalker, o) return true"), "true");
    // Read before the creation, so it is the id the new hero must receive.
    const int32_t next = UnitUpdateLogic::peekNextId();
    EXPECT_EQ(eval("h = o:createHeroUpdateLogic(p) u = h:getUnitUpdateLogic() return u:getUID()"),
              std::to_string(next));
    EXPECT_EQ(HeroUpdateLogic::getHeroesCount(), 1);
    // Neither nil nor a path: an error, and the object keeps its hero.
    for (const char* bad : {"o:createHeroUpdateLogic(5)", "o:createHeroUpdateLogic({})",
                            "o:createHeroUpdateLogic('path')", "o:createHeroUpdateLogic(o)"})
    {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(isError(eval(std::string("return ") + bad)));
        EXPECT_EQ(eval("return u:getUID()"), std::to_string(next));
        // Still next + 1, so the refused call did not use up an id: the argument was rejected
        // before any logic was made.
        EXPECT_EQ(UnitUpdateLogic::peekNextId(), next + 1);
    }
    EXPECT_EQ(eval("h:setHeroType(2) u:setIsEnemy(true) return tostring(h:isHacked()) .. h:getHackingPerformance()"
                   " .. tostring(u:isEnemy())"),
              "false1true");
    // Confirms on the C++ side that the script's setHeroType reached the hero.
    EXPECT_EQ(HeroUpdateLogic::getHero(0)->getHeroType(), 2);
    // The unit methods take the unit object only.
    EXPECT_TRUE(isError(eval("return UnitUpdateLogic.getUID(h)")));
    // Unit methods are not inherited by the hero's script class; they are reached through
    // getUnitUpdateLogic.
    EXPECT_EQ(eval("return tostring(h.getUID)"), "nil");
    // Adding the same ability type a second time is refused with false, not with an error.
    EXPECT_EQ(eval("return tostring(h:addAbility(HeroAbilityType.healing, 1)) .. "
                   "tostring(h:addAbility(HeroAbilityType.healing, 1))"),
              "truefalse");
    // A new logic on the object: the old script objects end with the hero.
    EXPECT_EQ(eval("o:createUnitUpdateLogic(nil, true) return true"), "true");
    // Both views must raise, because each stands for the logic that was just replaced.
    EXPECT_TRUE(isError(eval("return h:isHacked()")));
    EXPECT_TRUE(isError(eval("return u:getUID()")));
    EXPECT_EQ(HeroUpdateLogic::getHeroesCount(), 0);
}

TEST_F(HeroLogicLuaSupportTest, WithoutHeroModelsTheModelMethodsDoNothing)
{
    object("h");
    ASSERT_EQ(eval("h = o:createHeroUpdateLogic(nil) return true"), "true");
    // Emptied so that the messages checked below can only come from addHeroEntity.
    mLogs.clear();
    EXPECT_EQ(eval("return tostring(h:addHeroEntity({x = 1, y = 2}, 0.5))"), "nil");
    EXPECT_TRUE(mLogs.contains("fireLeft NOT FOUND!"));
    EXPECT_TRUE(mLogs.contains("fireRigt NOT FOUND!"));
    // The calls must come back without an error even though the hero has no model to act on.
    EXPECT_EQ(eval("h:setHeroScale(2) h:startIdleAnimation() h:startWalkAnimation() h:startFireAnimation()"
                   " h:setMainAnimationsSpeed(1, 2, 3) return true"),
              "true");
    // -1 means that no animation was started.
    EXPECT_EQ(HeroUpdateLogic::getHero(0)->getCurrentAnimation(), -1);
    // Switched on without the model "hero", still nothing.
    hero_model::setEnabled(true);
    EXPECT_EQ(eval("return tostring(h:addHeroEntity({x = 1, y = 2}, 0.5))"), "nil");
}

// Order matters throughout: the speed rows build on each other, the entity methods use the state
// the last row leaves, and destroying the hero has to come last.
TEST_F(HeroLogicLuaSupportTest, TheTeamsHeroModelTakesItsScaleAnimationsSpeedsAndFlashes)
{
    makeHeroModels();
    object("h");
    ASSERT_EQ(eval("h = o:createHeroUpdateLogic(nil) e = h:addHeroEntity({x = 4, y = -2}, 0.5) return true"), "true");
    HeroUpdateLogic* hero = HeroUpdateLogic::getHero(0);
    Entity* model = hero->getModel();
    ASSERT_NE(model, nullptr) << "no entity pool";
    // The scale given to addHeroEntity is used as it stands, while setHeroScale works the other
    // way round: its 0.5 gives 2.0 on each axis below, which is 1 / 0.5.
    EXPECT_FLOAT_EQ(model->getScale()[0], 0.5f);
    EXPECT_EQ(eval("h:setHeroScale(0.5) return true"), "true");
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_FLOAT_EQ(model->getScale()[axis], 2.0f);
    // The factory's model loops its idle animation from the start.
    const int32_t fire = mModels[0]->findAnimation("fire"), idle = mModels[0]->findAnimation("idle"),
                  walk = mModels[0]->findAnimation("walk");
    EXPECT_EQ(model->getChannel(0).current.anim, mModels[0]->getAnimation(uint32_t(idle)));
    EXPECT_EQ(hero->getCurrentAnimation(), idle);
    Entity* left = model->findByName("fireLeft");
    Entity* right = model->findByName("fireRigt");
    ASSERT_TRUE(left && right);
    EXPECT_TRUE(left->isHidden() && right->isHidden());
    // The flash hangs under the gun's bone, so it is found by name from the model although it is
    // not one of the hero's bones.
    EXPECT_EQ(left->getParent(), model->findByName("gunLeft"));
    // Node 2 is the place of gunRigt in the bone array of makeHeroModels.
    EXPECT_EQ(model->findByName("gunRigt")->getNodeIndex(), 2);

    // One step of the animation sequence: the script to run, then the animation, flash visibility
    // and speed expected after it.
    struct Row
    {
        const char* call;
        int32_t animation;
        bool flashes;
        float speed;
    };
    // Speeds apply the next time an animation starts; a change of 0.001 or less is none.
    ASSERT_EQ(eval("h:setMainAnimationsSpeed(0.5, 2, 3) return true"), "true");
    // The rows run in order on one hero. In the third, walk goes from 2 to 2.0005, a change of
    // 0.0005 that is ignored, while fire goes from 3 to 4 and is taken at the restart.
    const Row rows[] = {
        {"h:startWalkAnimation()", walk, false, 2.0f},
        {"h:startFireAnimation()", fire, true, 3.0f},
        {"h:setMainAnimationsSpeed(0.5, 2.0005, 4) h:startFireAnimation()", fire, true, 4.0f},
        {"h:startIdleAnimation()", idle, false, 0.5f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.call);
        ASSERT_EQ(eval(std::string(row.call) + " return true"), "true");
        const Entity::Channel& channel = model->getChannel(0);
        const Anim* anim = mModels[0]->getAnimation(uint32_t(row.animation));
        // A newly started animation may still wait in the channel's next track while the old one
        // is current, so the test takes whichever track holds it.
        const Entity::Track& track = channel.next.anim == anim ? channel.next : channel.current;
        EXPECT_EQ(track.anim, anim);
        EXPECT_TRUE(track.loop);
        EXPECT_FLOAT_EQ(track.speed, row.speed);
        EXPECT_EQ(hero->getCurrentAnimation(), row.animation);
        EXPECT_EQ(!left->isHidden(), row.flashes);
        EXPECT_EQ(!right->isHidden(), row.flashes);
    }
    // Walk is still 2.0, which shows that the 2.0005 of the third row was dropped.
    EXPECT_FLOAT_EQ(hero->getAnimationSpeed(uint32_t(walk)), 2.0f);
    // The model faces along the path and sits at the offset.
    hero->update(0.1f);
    // The expected place is the hero's screen position plus the offset (4, -2) passed to
    // addHeroEntity.
    const Vec2 screen = hero->getPosition()->getCenterPositionInPoints();
    EXPECT_FLOAT_EQ(model->getPosition()[0], screen.x + 4);
    EXPECT_FLOAT_EQ(model->getPosition()[1], screen.y - 2);

    // Entity methods.
    // The name lookup answers the entity itself.
    EXPECT_EQ(eval("e:GetEntityByName('hero'):setHidden(true) return tostring(e:isHidden())"), "true");
    // The script hid the result of the lookup, and the model itself is now hidden, so both are the
    // same entity.
    EXPECT_TRUE(model->isHidden());
    EXPECT_EQ(eval("e:setHidden(false) return tostring(e:isHidden())"), "false");
    EXPECT_EQ(eval("return tostring(e:GetEntityByName('nothing'))"), "nil");
    EXPECT_EQ(eval("local f = e:GetEntityByName('fireLeft') f:setHidden(false) return tostring(f:isHidden())"),
              "false");
    EXPECT_EQ(eval("e:setParent(nil, 0) return true"), "true");
    EXPECT_EQ(model->getParent(), nullptr);
    // Detaching leaves visibility alone: the flash was hidden by the last idle start and stays so.
    // The global fr keeps it reachable for the calls below.
    EXPECT_EQ(eval("fr = e:GetEntityByName('fireRigt') fr:setParent(nil, 0) return tostring(fr:isHidden())"), "true");
    EXPECT_EQ(right->getParent(), nullptr);
    // Off the model's chain, the hero still holds its flash.
    EXPECT_EQ(eval("return tostring(e:GetEntityByName('fireRigt'))"), "nil");
    // The saved fr is used because a lookup by name from the model no longer finds it.
    EXPECT_EQ(eval("fr:setParent(e:GetEntityByName('gunRigt'), -1) return true"), "true");
    EXPECT_EQ(right->getParent(), model->findByName("gunRigt"));
    // Channel 2 does not exist: nothing changes.
    const Anim* playing = model->getChannel(0).current.anim;
    // The index is turned into text because it is pasted into the script source.
    const std::string w = std::to_string(walk);
    EXPECT_EQ(eval("e:play(" + w + ", 2, 0) return true"), "true");
    EXPECT_EQ(model->getChannel(0).current.anim, playing);
    EXPECT_EQ(model->getChannel(1).current.anim, nullptr);
    // Walk plays on channel 1 only, so the two setters, which take no channel, must find it there
    // by its animation index.
    EXPECT_EQ(
        eval("e:play(" + w + ", 1, 0) e:setAnimSpeedCoef(" + w + ", 7) e:setAnimLoop(" + w + ", false) return true"),
        "true");
    EXPECT_EQ(model->getChannel(1).current.anim, mModels[0]->getAnimation(uint32_t(walk)));
    EXPECT_FLOAT_EQ(model->getChannel(1).current.speed, 7.0f);
    EXPECT_FALSE(model->getChannel(1).current.loop);
    EXPECT_EQ(eval("e:stop(" + std::to_string(walk) + ", 1) e:setColor(1, 0.5, 0.25, 1) return true"), "true");
    EXPECT_EQ(model->getChannel(1).current.anim, nullptr);
    // Index 1 is the second number passed to setColor, 0.5.
    EXPECT_FLOAT_EQ(model->getColor()[1], 0.5f);
    // The class table stands in for self here, so the method sees a null entity and answers nil
    // without raising.
    EXPECT_EQ(eval("return tostring(Entity.GetEntityByName(Entity, 'hero'))"), "nil");
    // The model ends with its hero; its script objects then raise.
    EXPECT_EQ(eval("o:destroyUpdateLogic() return true"), "true");
    // The raw C++ pointers to the hero and its entities have ended too, so nothing after the
    // destroy may use them.
    EXPECT_TRUE(isError(eval("return e:isHidden()")));
}

TEST_F(HeroLogicLuaSupportTest, APadLogicHasTheSmallerMethodSetAndAnswersAsAPad)
{
    object("pad", "{receiveDamage = true}");
    ASSERT_EQ(eval("p = o:createHeropadUpdateLogic() return true"), "true");
    EXPECT_EQ(eval("p:setEnabledArtifacts(true) return tostring(p:isUsingArtifact(0)) .. p:getDurabilityDuration() .."
                   " tostring(p:canUseDurabilityArtifact()) .. tostring(p:isEmpBlocking()) .. tostring(p:isHacking())"
                   " .. tostring(p:isStateDestroyed())"),
              "false0falsefalsefalsefalse");
    // Discards the calls recorded so far, so the next takeCalls shows only what receiveDamage
    // caused.
    takeCalls();
    // Damage of 0.0005 is too small to count: it answers false and the object's script is not
    // called, so the record below holds the 5 alone.
    EXPECT_EQ(eval("return tostring(p:receiveDamage(5, nil)) .. tostring(p:receiveDamage(0.0005, nil))"), "truefalse");
    EXPECT_EQ(takeCalls(), "pad:receiveDamage 5");
    // Absent methods read as nil, so a script can test for them without an error.
    EXPECT_EQ(eval("return tostring(p.heal) .. tostring(p.addSpriteToUpdateList) .. tostring(p.canSpacePlatformMove)"),
              "nilnilnil");
    // The pad object is not accepted as a building, even for a method name that both classes have.
    EXPECT_TRUE(isError(eval("return BuildingUpdateLogic.isStateDestroyed(p)")));
}
}  // namespace
