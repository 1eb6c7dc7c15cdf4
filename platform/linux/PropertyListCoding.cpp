/*
 * Translates between libplist's node trees and the program's own values, by recursion in both
 * directions. Reading copies everything out of the parsed tree, so the result outlives it; writing
 * builds a new tree from the values and serialises that. In both directions a single owner holds
 * the root for the length of the call.
 */
#include "platform/linux/PropertyListCoding.h"

#include <cstdlib>
#include <limits>
#include <memory>
#include <plist/plist.h>

namespace tilebeat {

namespace {

struct NodeFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using OwnedNode = std::unique_ptr<void, NodeFree>;

PropertyListDictionary dictionaryFromNode(plist_t node);

std::optional<PropertyListValue> valueFromNode(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        std::uint64_t length = 0;
        // The pointer belongs to the node, so the text is copied; the explicit length keeps zero
        // bytes inside it.
        auto* text = plist_get_string_ptr(node, &length);
        return PropertyListValue { std::string(text, length) };
    }
    case PLIST_UINT: {
        // libplist keeps every integer as 64 unsigned bits; negative numbers come back in two's complement.
        std::uint64_t number = 0;
        plist_get_uint_val(node, &number);
        // So 18446744073709551615 becomes -1, and 9223372036854775808 the lowest 64-bit number.
        return PropertyListValue { static_cast<std::int64_t>(number) };
    }
    case PLIST_REAL: {
        double number = 0;
        plist_get_real_val(node, &number);
        return PropertyListValue { number };
    }
    case PLIST_BOOLEAN: {
        std::uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        return PropertyListValue { flag != 0 };
    }
    case PLIST_ARRAY: {
        PropertyListArray items;
        auto count = plist_array_get_size(node);
        for (std::uint32_t index = 0; index < count; ++index) {
            // An item of a kind that has no counterpart is skipped and the ones after it move up:
            // a text, a date and a number give two items, with the number at index 1.
            if (auto item = valueFromNode(plist_array_get_item(node, index)))
                items.push_back(std::move(*item));
        }
        return PropertyListValue { std::move(items) };
    }
    case PLIST_DICT:
        return PropertyListValue { dictionaryFromNode(node) };
    default:
        return std::nullopt;
    }
}

PropertyListDictionary dictionaryFromNode(plist_t node)
{
    PropertyListDictionary dictionary;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    while (true) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iterator, &key, &item);
        // The library reports the end of the dictionary as a null item, not as an error.
        if (!item)
            break;
        std::string name(key);
        // The key is a copy that the caller must free, unlike the item, which stays part of the
        // tree and must not be freed here.
        std::free(key);
        if (auto value = valueFromNode(item))
            dictionary.insert_or_assign(std::move(name), std::move(*value));
    }
    std::free(iterator);
    return dictionary;
}

plist_t nodeFromValue(const PropertyListValue& value);

plist_t nodeFromDictionary(const PropertyListDictionary& dictionary)
{
    auto node = plist_new_dict();
    // The dictionary takes over each node put into it, so freeing the root later frees these too.
    for (auto& [key, value] : dictionary)
        plist_dict_set_item(node, key.c_str(), nodeFromValue(value));
    return node;
}

plist_t nodeFromValue(const PropertyListValue& value)
{
    struct Encoder {
        plist_t operator()(const std::string& text) const { return plist_new_string(text.c_str()); }
        plist_t operator()(std::int64_t number) const
        {
            return plist_new_uint(static_cast<std::uint64_t>(number));
        }
        plist_t operator()(double number) const { return plist_new_real(number); }
        plist_t operator()(bool flag) const { return plist_new_bool(flag ? 1 : 0); }
        plist_t operator()(const PropertyListArray& items) const
        {
            auto node = plist_new_array();
            for (auto& item : items)
                plist_array_append_item(node, nodeFromValue(item));
            return node;
        }
        plist_t operator()(const PropertyListDictionary& dictionary) const
        {
            return nodeFromDictionary(dictionary);
        }
    };
    return std::visit(Encoder {}, value.content);
}

} // namespace

std::optional<PropertyListDictionary> parsePropertyListDictionary(std::string_view bytes)
{
    // The library takes a 32-bit length: without this bound, 4294967297 bytes would be passed as
    // 1.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &parsed);
    // Owned before the type check, so that a top level of another kind is freed on the early
    // return too.
    OwnedNode root(parsed);
    if (!parsed || plist_get_node_type(parsed) != PLIST_DICT)
        return std::nullopt;
    return dictionaryFromNode(parsed);
}

std::string xmlPropertyList(const PropertyListDictionary& dictionary)
{
    OwnedNode root(nodeFromDictionary(dictionary));
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(root.get()), &xml, &length);
    // Copied by length before the library's buffer is released.
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return text;
}

} // namespace tilebeat
