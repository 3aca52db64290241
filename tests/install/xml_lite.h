// A small XML reader for the savers' settings files: elements, attributes,
// text and comments, nothing else (no DTDs, no namespaces). Enough to check
// the files the way the screen-saver daemon reads them; start at parse_xml().
#pragma once

#include <map>
#include <string>
#include <vector>

struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes;  // entities decoded
    std::vector<XmlElement> children;
    std::string text;  // all character data directly inside, entities decoded
    int line = 0;      // where the start tag is, for messages

    bool has(const std::string& attribute) const { return attributes.count(attribute) != 0; }
    std::string get(const std::string& attribute) const;  // "" when absent
};

// Parses a whole document. On malformed input returns false and describes the
// fault (with its line) in error.
bool parse_xml(const std::string& text, XmlElement* root, std::string* error);

// Every element below root (not root itself), depth first in document order.
std::vector<const XmlElement*> descendants(const XmlElement& root);
