#pragma once

#include <cstdint>

namespace gameAPI
{
// The cards shop: its pack types; buying sends the type + 1.
class CardsShop
{
public:
    enum PackType : int32_t
    {
        ptBuildingsCards,  // "buildings_cards"
        ptAttackCards,     // "attack_cards"
        ptRandomCards,     // "random_cards"
        numPackTypes,
    };
};
}  // namespace gameAPI
