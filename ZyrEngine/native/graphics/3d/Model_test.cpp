/*
 * Exercises models from creation to last release: names, registry limits, sorted animations,
 * reference counts, the choice of file reader and the resource loader. The fixture sets up a frame
 * state, the file storage and one mesh; tests create models on that mesh, or write files with
 * writeHost and load them. keep hands a model to TearDown for release, so a test that releases one
 * itself must also take it off mModels. Refusals are checked by the returned value and often by
 * counting the logged line in mLog.
 */
#include "graphics/3d/Model.h"

#include "common/resource_loader/ResourceLoader.h"
#include "core/file/FileTestSupport.h"
#include "graphics/2d/Material.h"
#include "graphics/3d/Anim.h"
#include "graphics/3d/Md5TestFiles.h"
#include "graphics/render/Mesh.h"
#include "graphics/render/Texture.h"
#include "metal/FrameState.h"
#include "testing/NumberedName.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
namespace rl = resource_loader;

// The three corners share one texture coordinate and one normal. The texture line has three
// numbers because the reader asks for three.
const char* const kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n";

// The whole engine on storage folders of its own; files go to "data".
class ModelTest : public zyr_test::FileFixture
{
protected:
    void SetUp() override
    {
        mView = mtl::FrameState::create(16, 16);
        FileFixture::SetUp();
        mMesh = Mesh::createMesh();
        ASSERT_NE(mMesh, nullptr);
    }
    void TearDown() override
    {
        // Each model holds a reference to its mesh, so the models go before the mesh, and the mesh
        // before the fixture underneath.
        for (Model* model : mModels)
            model->release();
        mMesh->release();
        FileFixture::TearDown();
        mView.reset();
    }
    Model* keep(Model* model)
    {
        // Null passes through unrecorded, so the caller can still assert on a refused creation.
        if (model)
            mModels.push_back(model);
        return model;
    }

    std::shared_ptr<mtl::FrameState> mView;
    Mesh* mMesh = nullptr;
    std::vector<Model*> mModels;
    zyr_test::LogCapture mLog;
};

TEST_F(ModelTest, CreationChecksNamesAndKeepsTheRegistrySortedAndBounded)
{
    const std::string longest(31, 'm');
    ASSERT_NE(keep(Model::create(longest.c_str(), mMesh, nullptr, 0)), nullptr);
    // One reference is the fixture's, the other the model's.
    EXPECT_EQ(mMesh->getRefCount(), 2);
    EXPECT_EQ(Model::create((longest + "m").c_str(), mMesh, nullptr, 0), nullptr);
    EXPECT_EQ(
        md5_test::countAtLevel(mLog, "[!!!ERROR!!!]", "Fail to create model! Name '" + longest + "m' is too long!\n"),
        1);
    EXPECT_EQ(Model::create(longest.c_str(), mMesh, nullptr, 0), nullptr);
    EXPECT_EQ(mLog.count("Model with name '" + longest + "' already exists, adding failed!\n"), 1);

    Model* unnamed = keep(Model::create(nullptr, mMesh, nullptr, 0));
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(std::string(unnamed->getName()).rfind("_mdl_", 0), 0u);
    EXPECT_FALSE(unnamed->isSkinned());

    // Thirty bones: 24 kept, and the report.
    std::vector<Bone> bones(30);
    for (size_t i = 0; i < bones.size(); ++i)
        bones[i].name = zyr_test::numberedName("b", i).c_str();
    Model* skinned = keep(Model::create("skinned", mMesh, bones.data(), 30));
    ASSERT_NE(skinned, nullptr);
    EXPECT_TRUE(skinned->isSkinned());
    EXPECT_EQ(skinned->getNumBones(), 24u);
    EXPECT_STREQ(skinned->getBones()[23].name.c_str(), "b23");
    EXPECT_EQ(mLog.count("Number of bones (30) is greater than max allowed (24) in model with name 'skinned'!!!\n"), 1);

    // Sixty-four models at most; the 65th is refused without harm.
    const uint32_t before = Model::getNumModels();
    // Counting on from the present size fills the registry exactly: after the three models made
    // above, the names run from fill3 to fill63, with fill10 among them for the lookup below.
    for (uint32_t i = before; i < Model::kMaxModels; ++i)
        ASSERT_NE(keep(Model::create(("fill" + std::to_string(i)).c_str(), mMesh, nullptr, 0)), nullptr);
    EXPECT_EQ(Model::create("one_more", mMesh, nullptr, 0), nullptr);
    EXPECT_EQ(mLog.count("Fail to create model 'one_more'! Max number of models (64) reached!\n"), 1);
    // Sorted by name, found by binary search.
    EXPECT_EQ(Model::find("skinned"), skinned);
    EXPECT_EQ(Model::find("fill10")->getName(), std::string("fill10"));
    EXPECT_EQ(Model::find("absent"), nullptr);

    // The last release frees the name.
    skinned->release();
    // Already released, so it must leave the list or TearDown would release it a second time.
    mModels.erase(std::find(mModels.begin(), mModels.end(), skinned));
    EXPECT_EQ(Model::find("skinned"), nullptr);
    // The registry was full, so this needs both the name and a slot to be free again.
    EXPECT_NE(keep(Model::create("skinned", mMesh, nullptr, 0)), nullptr);
    EXPECT_FALSE(mLog.contains("Fail to remove model"));
}

TEST_F(ModelTest, AnimationsAreKeptSortedWithOneReferenceAndTheMaterialWithOne)
{
    Model* model = keep(Model::create("hero", mMesh, nullptr, 0));
    ASSERT_NE(model, nullptr);
    std::vector<Anim*> anims;
    // Added out of order, so the indices below show the sorting: idle, run, walk.
    for (const char* name : {"walk", "idle", "run"})
    {
        auto* frames = static_cast<JointTransform*>(zyr_calloc(sizeof(JointTransform)));
        anims.push_back(Anim::create(name, 1, 1, frames, 24));
        ASSERT_NE(anims.back(), nullptr);
        EXPECT_TRUE(model->addAnimation(anims.back()));
    }
    EXPECT_FALSE(model->addAnimation(anims[0]));  // the name is there already
    EXPECT_FALSE(model->addAnimation(nullptr));
    EXPECT_EQ(model->getNumAnimations(), 3u);
    EXPECT_STREQ(model->getAnimation(0)->getName(), "idle");
    EXPECT_STREQ(model->getAnimation(1)->getName(), "run");
    EXPECT_STREQ(model->getAnimation(2)->getName(), "walk");
    EXPECT_EQ(model->getAnimation(3), nullptr);
    EXPECT_EQ(model->findAnimation("walk"), 2);
    EXPECT_EQ(model->findAnimation("wal"), -1);
    EXPECT_EQ(model->findAnimation(""), -1);
    EXPECT_EQ(model->findAnimation(nullptr), -1);
    // The test's own reference and the model's. The refused second add must not have added a
    // third.
    EXPECT_EQ(anims[0]->getRefCount(), 2);

    Texture* texture = Texture::create(Texture::fmt8888, 4, 4, 0xffffffffu, nullptr);
    Material* material = Material::create(texture, "hero_skin", nullptr);
    model->setMaterial(material);
    EXPECT_EQ(material->getRefCount(), 2);
    model->setMaterial(material);
    EXPECT_EQ(material->getRefCount(), 2);

    // The model's end releases what it holds.
    model->release();
    // The model is gone already; left in the list, it would be released again by TearDown.
    mModels.clear();
    // Back to the one reference the test holds, for the material and, below, for each animation;
    // the test drops these itself.
    EXPECT_EQ(material->getRefCount(), 1);
    for (Anim* anim : anims)
    {
        EXPECT_EQ(anim->getRefCount(), 1);
        anim->release();
    }
    material->release();
    texture->release();
}

TEST_F(ModelTest, LoadingChoosesTheReaderByExtensionAndNamesEveryModelAlike)
{
    writeHost("data", "models/cube.obj", kTriangle);
    writeHost("data", "models/hero.md5mesh", md5_test::mesh());
    // The extension is appended even to a name that has one: "hero.md5mesh" is read from
    // "hero.md5mesh.md5mesh", and "ship.txt" from "ship.txt.txt".
    writeHost("data", "models/hero.md5mesh.md5mesh", md5_test::mesh());
    writeHost("data", "models/ship.txt.txt", md5_test::mesh());
    writeHost("data", "models/thirty.md5mesh", md5_test::chainMesh(30));
    writeHost("data", "cube.obj", kTriangle);
    struct Case
    {
        const char* name;
        const char* folder;
        bool skinnedFlag;
        bool loads;
        bool skinned;
        std::string path;  // of the failure line when it does not load
    };
    // An extension in the name decides over the flag: "cube.obj" with the flag set still looks for
    // an .obj file, and "ship.txt" goes to the skinned reader because only ".obj" means not
    // skinned. The skinned column has no effect where loading fails.
    const Case cases[] = {
        {"cube", "models", false, true, false, ""},
        {"cube", "", false, true, false, ""},
        {"hero", "models", true, true, true, ""},
        {"hero", "models", false, false, false, "models/hero.obj"},
        {"cube", "models", true, false, false, "models/cube.md5mesh"},
        {"hero.md5mesh", "models", false, true, true, ""},
        {"ship.txt", "models", false, true, true, ""},
        {"cube.obj", "models", true, false, false, "models/cube.obj.obj"},
        {"thirty", "models", true, true, true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.folder) + " " + c.name);
        // Cleared per case, so that the counts below cover this case alone.
        mLog.clear();
        Model* model = Model::load(c.name, c.folder, c.skinnedFlag);
        EXPECT_EQ(model != nullptr, c.loads);
        if (!model)
        {
            EXPECT_EQ(mLog.count("Can't load mesh '" + c.path + "'!\n"), 1) << mLog.text();
            continue;
        }
        EXPECT_STREQ(model->getName(), "hero_model");
        EXPECT_EQ(model->isSkinned(), c.skinned);
        // The loader's reference is gone and only the model's is left.
        EXPECT_EQ(model->getMesh()->getRefCount(), 1);
        // One loaded model at a time: they share the name.
        EXPECT_EQ(Model::load(c.name, c.folder, c.skinnedFlag), nullptr);
        EXPECT_EQ(mLog.count("Model with name 'hero_model' already exists, adding failed!\n"), 1);
        if (std::string(c.name) == "thirty")
        {
            EXPECT_EQ(model->getNumBones(), 24u);
            // Still once after two loads: the second stops at the name check, before the bones are
            // counted.
            EXPECT_EQ(mLog.count("Number of bones (30) is greater than max allowed (24)"), 1);
        }
        // Frees the shared name for the next case.
        model->release();
    }
    EXPECT_EQ(Mesh::getNumMeshes(), 1u);  // the fixture's own
}

TEST_F(ModelTest, AnimationsLoadOnlyFromAnimationFiles)
{
    writeHost("data", "anims/walk.md5anim", md5_test::anim());
    Anim* anim = Model::loadAnimation("walk", "anims");
    ASSERT_NE(anim, nullptr);
    EXPECT_STREQ(anim->getName(), "walk");
    anim->release();
    // The extension is accepted but appended once more, so the file written above isn't the one
    // looked for.
    anim = Model::loadAnimation("walk.md5anim", "anims");
    EXPECT_EQ(anim, nullptr);
    EXPECT_EQ(mLog.count("Can't load animation 'anims/walk.md5anim.md5anim'!\n"), 1);

    // Refused for its extension before a path is built, so the log names the extension and not a
    // missing file.
    EXPECT_EQ(Model::loadAnimation("walk.anim", "anims"), nullptr);
    EXPECT_EQ(mLog.count("file extension '.anim' not much extension for 3d animations(.md5anim only).\n"), 1);
    EXPECT_EQ(Model::loadAnimation("run", "anims"), nullptr);
    EXPECT_EQ(mLog.count("Can't load animation 'anims/run.md5anim'!\n"), 1);
}

TEST_F(ModelTest, TheResourceLoaderLoadsModelsAndAnimationsButCannotUnloadThem)
{
    writeHost("data", "models/cube.obj", kTriangle);
    writeHost("data", "anims/walk.md5anim", md5_test::anim());
    ASSERT_TRUE(rl::loadInstantly(rl::rtModel, "cube", "models", file::stData));
    EXPECT_EQ(rl::getResourceState(rl::rtModel, "cube", "models", file::stData), rl::rsLoaded);
    // The model is registered under the common name, not under "cube". find adds no reference, so
    // this pointer doesn't keep the model alive past the loader's shutdown below.
    Model* model = Model::find("hero_model");
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->isSkinned());
    ASSERT_TRUE(rl::loadInstantly(rl::rtAnimation, "walk", "anims", file::stData));

    EXPECT_FALSE(rl::unloadInstantly(rl::rtModel, "cube", "models", file::stData));
    EXPECT_EQ(mLog.count("resource 'cube' on dir 'models' has processing error!\n"), 1);
    EXPECT_EQ(Model::find("hero_model"), model);
    EXPECT_FALSE(rl::unloadInstantly(rl::rtAnimation, "walk", "anims", file::stData));
    EXPECT_EQ(mLog.count("resource 'walk' on dir 'anims' has processing error!\n"), 1);

    // A missing file is a processing error like any other.
    EXPECT_FALSE(rl::loadInstantly(rl::rtAnimation, "run", "anims", file::stData));
    EXPECT_EQ(mLog.count("resource 'run' on dir 'anims' has processing error!\n"), 1);

    // The loader's stop lets go of what it holds: the name is free again.
    rl::shutdown();
    EXPECT_EQ(Model::find("hero_model"), nullptr);
    // Started again before the fixture's TearDown runs.
    rl::init();
}
}  // namespace
