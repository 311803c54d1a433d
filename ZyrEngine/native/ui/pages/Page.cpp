#include "ui/pages/Page.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/file/File.h"
#include "graphics/2d/Material.h"

#include <algorithm>

namespace
{
// The atlases of every page, in the order they were first declared.
std::vector<Page::AtlasInfo> gAtlases;

Page::AtlasInfo* findRecord(const std::string& name)
{
    for (Page::AtlasInfo& info : gAtlases)
    {
        if (info.name == name)
            return &info;
    }
    return nullptr;
}

// Loads what is wanted and not loaded, unloads what is loaded and no longer
// wanted, over the whole list.
void applyCounts()
{
    for (Page::AtlasInfo& ai : gAtlases)
    {
        if (ai.loadedUseCount == ai.wantedUseCount)
            continue;
        if (ai.loadedUseCount < 1 && ai.wantedUseCount > 0)
            Material::loadAtlas(ai.name.c_str(), ai.file.c_str(), file::stData);
        else if (ai.loadedUseCount > 0 && ai.wantedUseCount < 1)
            Material::unloadAtlas(ai.name.c_str());
        ai.loadedUseCount = ai.wantedUseCount;
    }
}
}  // namespace

Page::~Page() = default;

bool Page::init(const PageParams& params)
{
    for (const std::string& atlasName : getAtlases(params))
    {
        if (AtlasInfo* ai = findRecord(atlasName))
        {
            ++ai->wantedUseCount;
            continue;
        }
        // Atlases are named, not pathed; the folder comes from the search.
        ZYR_CHECK(atlasName.find('/') == std::string::npos);
        SimpleString<512> out;
        if (findAtlasFile(atlasName.c_str(), out))
        {
            gAtlases.push_back(AtlasInfo{atlasName, out.c_str(), 0, 1});
        }
        else
        {
            ZYR_LOG_ERROR("Fail to find atlas with name '%s' for page '%s'!\n", atlasName.c_str(), getName().c_str());
            ZYR_CHECK(!"Fail to find atlas!");
        }
    }
    applyCounts();
    return true;
}

void Page::deinit()
{
    for (const std::string& name : getAtlases(PageParams()))
    {
        AtlasInfo* found = findRecord(name);
        if (!found)
            continue;  // its file was never found
        AtlasInfo& ai = *found;
        // A declaration given back twice is reported and not counted: a
        // negative count would keep the next page's declaration from loading.
        --ai.wantedUseCount;
        if (!ZYR_CHECK(ai.wantedUseCount >= 0))
            ai.wantedUseCount = 0;
    }
}

void Page::update(float) {}
void Page::onInput(const InputEvent&) {}
void Page::onBack() {}

std::vector<std::string> Page::getAtlases(const PageParams&) const
{
    return {};
}

bool Page::findAtlasFile(const char* atlasName, SimpleString<512>& out) const
{
    return file::findFileDir(file::stData, "textures", atlasName, out, true);
}

bool Page::onPushNotification(const char*)
{
    return false;
}

const std::string& Page::getName() const
{
    static const std::string sEmpty;
    return mCreator ? mCreator->getName() : sEmpty;
}

void Page::releaseAllAtlases()
{
    for (const AtlasInfo& ai : gAtlases)
    {
        ZYR_CHECK(ai.wantedUseCount <= 0);
        if (ai.loadedUseCount > 0)
            Material::unloadAtlas(ai.name.c_str());
    }
    gAtlases.clear();
}

void Page::clearAtlasList()
{
    gAtlases.clear();
}

const Page::AtlasInfo* Page::findAtlasInfo(const char* name)
{
    return name ? findRecord(name) : nullptr;
}

uint32_t Page::getNumAtlasInfos()
{
    return uint32_t(gAtlases.size());
}

// --- creators ---

PageCreator::PageCreator(const char* name) : mName(name ? name : "")
{
    PagePrerequisites::reg(this);
}

SimpleArray<PageCreator*, PagePrerequisites::kMaxCreators>& PagePrerequisites::creators()
{
    // Made on first use: creators register from static initialisation, in
    // no known order with this file.
    static SimpleArray<PageCreator*, kMaxCreators> sCreators;
    return sCreators;
}

void PagePrerequisites::reg(PageCreator* creator)
{
    ZYR_FATAL_CHECK(creator && !get(creator->getName()));
    creators().pushBack(creator);
}

PageCreator* PagePrerequisites::get(const std::string& name)
{
    SimpleArray<PageCreator*, kMaxCreators>& list = creators();
    for (uint32_t i = 0; i < list.size(); ++i)
    {
        if (list[i]->getName() == name)
            return list[i];
    }
    return nullptr;
}

uint32_t PagePrerequisites::getNumCreators()
{
    return creators().size();
}
