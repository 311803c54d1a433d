#pragma once

// The news module's 25 "news_" global functions and "web_getPublisherName".

namespace lua_support
{
void addNewsFunctions();
}  // namespace lua_support
