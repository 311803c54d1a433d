#pragma once

#include "common/MemoryPool.h"

#include <cstdint>

// A pool that grows by pages of equal capacity and never refuses an element.
template <typename T, uint32_t ELEM_SIZE = sizeof(T)>
class PagedMemoryPool
{
public:
    explicit PagedMemoryPool(const char* name = "", bool logFailures = false) : mName(name), mLogFailures(logFailures)
    {
    }
    PagedMemoryPool(const PagedMemoryPool&) = delete;
    PagedMemoryPool& operator=(const PagedMemoryPool&) = delete;
    ~PagedMemoryPool() { destroy(); }

    void create(uint32_t capacity)
    {
        ZYR_FATAL_CHECK(!mRootPage && !mCurrentPage);
        ZYR_FATAL_CHECK(capacity > 0);
        mPageCapacity = capacity;
        mRootPage = mCurrentPage = newPage();
    }

    void destroy()
    {
        Page* page = mRootPage;
        while (page)
        {
            Page* next = page->next;
            delete page;
            page = next;
        }
        mRootPage = mCurrentPage = nullptr;
    }

    // Serves from the current page; when it is exhausted, from the first page
    // with a free element, or else from a new page appended at the end.
    T* obtain()
    {
        ZYR_FATAL_CHECK(mCurrentPage);
        if (!mCurrentPage->pool.canObtain())
        {
            Page* page = mRootPage;
            Page* last = nullptr;
            while (page && !page->pool.canObtain())
            {
                last = page;
                page = page->next;
            }
            if (!page)
            {
                page = newPage();
                last->next = page;
            }
            mCurrentPage = page;
        }
        return mCurrentPage->pool.obtain();
    }

    void remove(T* ptr)
    {
        for (Page* page = mRootPage; page; page = page->next)
        {
            if (page->pool.own(ptr))
            {
                page->pool.remove(ptr);
                return;
            }
        }
        ZYR_REPORT("PagedMemoryPool: the element is not from this pool");
    }

    uint32_t getNumPages() const
    {
        uint32_t count = 0;
        for (const Page* page = mRootPage; page; page = page->next)
            ++count;
        return count;
    }

private:
    struct Page
    {
        Page(const char* name, bool logFailures) : pool(name, logFailures) {}
        MemoryPool<T, ELEM_SIZE> pool;
        Page* next = nullptr;  // pages are linked in creation order
    };

    Page* newPage()
    {
        Page* page = new Page(mName.c_str(), mLogFailures);
        page->pool.create(mPageCapacity);
        return page;
    }

    Page* mRootPage = nullptr;
    Page* mCurrentPage = nullptr;  // the page that serves the next element
    uint32_t mPageCapacity = 0;
    SimpleString<32> mName;
    bool mLogFailures = false;
};
