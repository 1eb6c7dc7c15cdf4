/*
 * Converts between XML property lists and the program's own values, with libplist parsing and
 * printing the XML. Reading passes the bytes through a size and a nesting check, has libplist
 * build its tree, and lets NodeReader walk that tree recursively, copying values out and counting
 * the lists and dictionaries dropped for their depth. Writing builds a libplist tree from the
 * dictionary and prints it. Both directions hold the root of the tree in an OwnedNode, so it is
 * freed once its contents are copied.
 */
#include "platform/settings/PropertyListCoding.h"

#include "platform/settings/XmlNesting.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <plist/plist.h>

namespace tilebeat {

namespace {

// Freeing a node frees everything below it, so an OwnedNode is for a root: a child held in one
// would be freed twice.
struct NodeFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using OwnedNode = std::unique_ptr<void, NodeFree>;

// Reads values out of libplist's nodes, dropping lists and dictionaries nested too deep.
class NodeReader {
public:
    PropertyListDictionary dictionaryFromNode(plist_t node, std::size_t depth);
    std::optional<PropertyListValue> valueFromNode(plist_t node, std::size_t depth);

    std::size_t droppedValues = 0;
};

std::optional<PropertyListValue> NodeReader::valueFromNode(plist_t node, std::size_t depth)
{
    auto type = plist_get_node_type(node);
    // The top-level dictionary is at depth 0 and its values at 1. With a limit of 8, a list at
    // depth 9 is dropped, while a number or text at depth 9, inside a list at 8, is kept.
    if ((type == PLIST_ARRAY || type == PLIST_DICT) && depth > propertyListValueDepth) {
        ++droppedValues;
        return std::nullopt;
    }
    switch (type) {
    case PLIST_STRING: {
        std::uint64_t length = 0;
        auto* text = plist_get_string_ptr(node, &length);
        // libplist writes texts as C strings: a text is read up to a NUL character, so that it is
        // written back as read.
        return PropertyListValue { std::string(text, strnlen(text, length)) };
    }
    case PLIST_UINT: {
        // libplist keeps every integer as 64 unsigned bits; negative numbers come back in two's complement.
        std::uint64_t number = 0;
        plist_get_uint_val(node, &number);
        // For example, -1 arrives as 2^64 - 1, and the cast makes it -1 again.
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
            // An item that gives no value is left out and the later ones move up, so an index here
            // may differ from the one in the file.
            if (auto item = valueFromNode(plist_array_get_item(node, index), depth + 1))
                items.push_back(std::move(*item));
        }
        return PropertyListValue { std::move(items) };
    }
    case PLIST_DICT: {
        // Filled in place: from a moved temporary, GCC 12 warns (wrongly) that its variant may be
        // uninitialized.
        std::optional<PropertyListValue> value(std::in_place);
        value->content = dictionaryFromNode(node, depth);
        return value;
    }
    // Other kinds, such as data and dates, are left out without counting as dropped: droppedValues
    // is about depth alone.
    default:
        return std::nullopt;
    }
}

PropertyListDictionary NodeReader::dictionaryFromNode(plist_t node, std::size_t depth)
{
    PropertyListDictionary dictionary;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    while (true) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iterator, &key, &item);
        if (!item)
            break;
        std::string name(key);
        // The caller must free each key, and the iterator after the loop, with free. The item
        // still belongs to the tree and must not be freed here.
        std::free(key);
        if (auto value = valueFromNode(item, depth + 1))
            dictionary.insert_or_assign(std::move(name), std::move(*value));
    }
    std::free(iterator);
    return dictionary;
}

plist_t nodeFromValue(const PropertyListValue& value);

// The caller owns the returned node. Setting an item hands the child to its parent, so the
// children need no freeing of their own, also in the array case below.
plist_t nodeFromDictionary(const PropertyListDictionary& dictionary)
{
    auto node = plist_new_dict();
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
            // The cast keeps all 64 bits, so a negative number survives the round trip through
            // valueFromNode.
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

ErrorOr<ParsedPropertyList> parsePropertyListDictionary(std::string_view bytes)
{
    // libplist takes the length as 32 bits: without this check the cast below would cut a longer
    // one short.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return Error { "too large for a property list" };
    if (auto problem = xmlNestingProblem(bytes))
        return *problem;
    plist_t parsed = nullptr;
    plist_from_xml(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &parsed);
    // Owned before the checks that follow, so that each early return frees the tree. A null
    // pointer is fine, as unique_ptr then never calls the deleter.
    OwnedNode root(parsed);
    if (!parsed)
        return Error { "not a well-formed XML property list" };
    if (plist_get_node_type(parsed) != PLIST_DICT)
        return Error { "the top level of the property list is not a dictionary" };
    NodeReader reader;
    auto dictionary = reader.dictionaryFromNode(parsed, 0);
    return ParsedPropertyList { std::move(dictionary), reader.droppedValues };
}

ErrorOr<ParsedPropertyList> readPropertyListFile(const std::filesystem::path& path)
{
    // Reading a directory as a stream throws: only a regular file is read.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return Error { error ? error.message() : "not a regular file" };
    std::ifstream file { path, std::ios::binary };
    if (!file)
        return Error { std::strerror(errno) };
    std::string bytes { std::istreambuf_iterator<char>(file), {} };
    if (file.bad())
        return Error { "cannot be read" };
    return parsePropertyListDictionary(bytes);
}

std::string xmlPropertyList(const PropertyListDictionary& dictionary)
{
    OwnedNode root(nodeFromDictionary(dictionary));
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(root.get()), &xml, &length);
    // The buffer is libplist's and has to go back through its own free function, so the text is
    // copied out first.
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return text;
}

} // namespace tilebeat
