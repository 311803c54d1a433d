// The input walk: an event travels from a root element to the props of the
// elements below it, topmost accumulated layer first; props report what they
// did through prop events that climb the element chain to listeners.
#include "ui/elems/UIInput.h"

#include "app/InputEvent.h"
#include "common/PagedMemoryPool.h"
#include "ui/elems/UIElement.h"

#include <cstdint>

namespace
{
constexpr uint32_t kInputNodesPerPage = 256;

// One collected element of a walk; the list runs from bottom to top.
struct InputNode
{
    UIElement* element;
    int32_t layer;  // accumulated global layer
    InputNode* above;
    InputNode* below;
};

// The node pool shared by nested walks; counts what is out so that the end
// of the outermost walk can check that every node came back.
class InputNodeStorage
{
public:
    void create()
    {
        if (!mCreated)
            mPool.create(kInputNodesPerPage);
        mCreated = true;
    }
    void destroy()
    {
        mPool.destroy();
        mInUse = 0;
        mCreated = false;
    }
    bool isCreated() const { return mCreated; }
    InputNode* obtain()
    {
        ++mInUse;
        return mPool.obtain();
    }
    void remove(InputNode* node)
    {
        --mInUse;
        mPool.remove(node);
    }
    bool empty() const { return mInUse == 0; }

private:
    PagedMemoryPool<InputNode> mPool{"InputQueueElems"};
    uint32_t mInUse = 0;
    bool mCreated = false;
};

InputNodeStorage msIQEStorage;
UIElement* gCapturedInputElem = nullptr;
int32_t gInputDepth = 0;
// Set while the captured element's props are offered an event, so that a
// walk they start reaches every element.
bool gDeliveringToCaptured = false;

// Bottom-to-top list of the nodes of one walk.
struct NodeList
{
    InputNode* bottom = nullptr;
    InputNode* top = nullptr;

    // Above every node of a lower or equal layer.
    void insert(UIElement* element, int32_t layer)
    {
        InputNode* node = msIQEStorage.obtain();
        node->element = element;
        node->layer = layer;
        InputNode* below = top;
        while (below && below->layer > layer)
            below = below->below;
        node->below = below;
        node->above = below ? below->above : bottom;
        if (node->above)
            node->above->below = node;
        else
            top = node;
        if (below)
            below->above = node;
        else
            bottom = node;
    }

    void release()
    {
        for (InputNode* node = bottom; node;)
        {
            InputNode* above = node->above;
            msIQEStorage.remove(node);
            node = above;
        }
        bottom = top = nullptr;
    }
};

// `deep` is the nesting level of the walk that just ended.
void reportUnbalancedWalk(int32_t deep)
{
    ZYR_CHECK(deep > 1 || msIQEStorage.empty());
    deep -= 1;
    ZYR_CHECK(deep >= 0);
}

void collect(NodeList& list, const UIElement* parent, int32_t parentLayer)
{
    for (UIElement* child = parent->getFirstChild(); child; child = child->getNext())
    {
        const int32_t layer = parentLayer + child->getLayer();
        if (child->hasPropsThatCanHandleInput() && child->isVisible() && !child->isDisabled())
            list.insert(child, layer);
        collect(list, child, layer);
    }
}
}  // namespace

void ui_input_init()
{
    gCapturedInputElem = nullptr;
    gInputDepth = 0;
    gDeliveringToCaptured = false;
    msIQEStorage.create();
}

void ui_input_shutdown()
{
    msIQEStorage.destroy();
    gCapturedInputElem = nullptr;
}

bool UIElement::deliver(const InputEvent& event)
{
    if (!isVisible() || isHidden())
        return false;
    const bool captured = gCapturedInputElem == this;
    if (gCapturedInputElem && !captured && !gDeliveringToCaptured && !mIgnoreCapture)
        return false;
    const bool wasDelivering = gDeliveringToCaptured;
    if (captured)
        gDeliveringToCaptured = true;
    bool taken = false;
    for (UIProp* prop = mProps; prop && !taken;)
    {
        UIProp* next = prop->getNext();
        taken = prop->handleInput(event);
        // A prop that removed the element leaves no list to follow.
        if (mAlreadyRemoved)
            break;
        prop = next;
    }
    gDeliveringToCaptured = wasDelivering;
    return taken;
}

bool UIElement::processInput(const InputEvent& event)
{
    checkAlive();
    // Before the UI starts or after it stopped there is no node storage.
    if (!ZYR_CHECK(msIQEStorage.isCreated()))
        return false;
    ++gInputDepth;
    NodeList list;
    const int32_t rootLayer = getGlobalLayer();
    list.insert(this, rootLayer);
    collect(list, this, rootLayer);

    bool handled = false;
    for (InputNode* node = list.top; node; node = node->below)
    {
        UIElement* element = node->element;
        if (element->isRemoved())
            continue;
        if (!handled)
            handled = element->deliver(event);
        else if (element->mForceHandleInput)
            element->deliver(event);
    }

    list.release();
    reportUnbalancedWalk(gInputDepth--);
    return handled;
}

bool UIElement::notifyPropEvent(UIElement* source, unsigned kind, unsigned event, long parameter)
{
    if (!ZYR_CHECK(source))
        return false;
    source->checkAlive();
    if (source->mPropEventCallback && source->mPropEventCallback(kind, event, parameter))
        return true;
    for (UIElement* elem = source; elem; elem = elem->mParent)
    {
        if (elem->mListeners.empty())
            continue;
        Path path;
        source->getPath(path, elem);
        // A listener may add or remove listeners from its notice.
        SimpleArray<Listener*, kMaxListeners> listeners = elem->mListeners;
        for (uint32_t i = 0; i < listeners.size(); ++i)
        {
            bool taken = listeners[i]->onCustomPropEvent(source, path.c_str(), int(kind), int(event), parameter);
            if (kind == uiptButton && event == 1)
                taken = listeners[i]->onButtonClicked(source, path.c_str());
            if (taken)
                return true;
        }
    }
    return false;
}

void UIElement::captureInputForElem(UIElement* elem)
{
    ZYR_CHECK(!elem || elem->mHasPropsThatCanHandleInput);
    gCapturedInputElem = elem;
}

UIElement* UIElement::getCapturedInputElem()
{
    return gCapturedInputElem;
}

void UIElement::resetCapturedInputFromElem(UIElement* elem)
{
    if (elem && elem == gCapturedInputElem)
        gCapturedInputElem = nullptr;
}
