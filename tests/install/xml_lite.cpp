// The small XML reader of xml_lite.h: a recursive descent over one string.
#include "tests/install/xml_lite.h"

#include <cctype>

namespace {

// Turns XML text into a tree of XmlElement in one forward pass. parse_xml() drives a Reader, whose
// element() calls itself for each child, so the recursion is as deep as the nesting. The methods
// share the position `at`, which moves only over characters already matched and so never passes
// the end of the text. A step that fails returns false, and its callers must return at once,
// leaving the message in `error`.
struct Reader {
    const std::string& s;
    size_t at = 0;
    std::string error;

    int line() const
    {
        // Counted afresh from the start of the text on each call: with `at` just after the first
        // newline the result is 2.
        int n = 1;
        for (size_t i = 0; i < at && i < s.size(); ++i)
            n += s[i] == '\n';
        return n;
    }
    bool fail(const std::string& what)
    {
        // The first message wins, since it was made where the fault was met.
        if (error.empty())
            error = "line " + std::to_string(line()) + ": " + what;
        return false;
    }
    bool starts(const char* text) const { return s.compare(at, std::char_traits<char>::length(text), text) == 0; }
    void skip_space()
    {
        // The cast matters: isspace() is undefined for the negative values a plain char can have
        // in UTF-8 text.
        while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at])))
            ++at;
    }
    bool skip_past(const char* end)
    {
        size_t found = s.find(end, at);
        if (found == std::string::npos)
            return fail(std::string("missing ") + end);
        at = found + std::char_traits<char>::length(end);
        return true;
    }
    // One pass, with decoded characters never looked at again: "&amp;lt;" becomes "&lt;", not "<".
    // An ampersand that starts none of the five entities is an error, and so are numeric
    // references such as "&#38;".
    bool decode(const std::string& raw, std::string* out)
    {
        static const std::pair<const char*, char> entities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        out->clear();
        for (size_t i = 0; i < raw.size();) {
            if (raw[i] != '&') {
                *out += raw[i++];
                continue;
            }
            bool known = false;
            for (const auto& e : entities) {
                size_t n = std::char_traits<char>::length(e.first);
                if (raw.compare(i, n, e.first) == 0) {
                    *out += e.second;
                    i += n;
                    known = true;
                    break;
                }
            }
            if (!known)
                return fail("unknown entity in \"" + raw + "\"");
        }
        return true;
    }
    bool name(std::string* out)
    {
        size_t start = at;
        while (at < s.size() && (std::isalnum(static_cast<unsigned char>(s[at])) || s[at] == '_' ||
                                 s[at] == '-' || s[at] == ':' || s[at] == '.'))
            ++at;
        if (at == start)
            return fail("name expected");
        *out = s.substr(start, at - start);
        return true;
    }
    // Comments, processing instructions and white space between elements.
    bool skip_misc()
    {
        for (;;) {
            skip_space();
            if (starts("<!--")) {
                if (!skip_past("-->"))
                    return false;
            } else if (starts("<?")) {
                if (!skip_past("?>"))
                    return false;
            } else {
                return true;
            }
        }
    }
    bool element(XmlElement* e)
    {
        // On entry `at` must be on the "<" of the start tag; on success it is just past "/>" or
        // the end tag.
        if (!starts("<"))
            return fail("element expected");
        e->line = line();
        ++at;
        if (!name(&e->name))
            return false;
        for (;;) {
            skip_space();
            if (starts("/>")) {
                at += 2;
                return true;
            }
            if (starts(">")) {
                ++at;
                break;
            }
            std::string attribute, value;
            if (!name(&attribute))
                return false;
            skip_space();
            if (!starts("="))
                return fail("'=' expected after " + attribute);
            ++at;
            skip_space();
            if (at >= s.size() || (s[at] != '"' && s[at] != '\''))
                return fail("quoted value expected for " + attribute);
            // Only the same kind of quote ends the value, so '"' may stand inside single quotes.
            // Decoding comes after the cut, so &quot; cannot end it early.
            char quote = s[at++];
            size_t end = s.find(quote, at);
            if (end == std::string::npos)
                return fail("unterminated value of " + attribute);
            if (!decode(s.substr(at, end - at), &value))
                return false;
            at = end + 1;
            if (e->attributes.count(attribute))
                return fail("attribute " + attribute + " repeated");
            e->attributes[attribute] = value;
        }
        // Content up to the matching end tag.
        for (;;) {
            if (at >= s.size())
                return fail("missing </" + e->name + ">");
            // Comments and end tags must be tested before the plain "<", which would take them for
            // a child and fail at its name.
            if (starts("<!--")) {
                if (!skip_past("-->"))
                    return false;
            } else if (starts("</")) {
                at += 2;
                std::string closing;
                if (!name(&closing))
                    return false;
                if (closing != e->name)
                    return fail("</" + closing + "> closes <" + e->name + ">");
                skip_space();
                if (!starts(">"))
                    return fail("'>' expected");
                ++at;
                return true;
            } else if (starts("<")) {
                // The pointer to the new child stays good during the call, because the recursion
                // adds only to the child's own vector, not to this one.
                e->children.emplace_back();
                if (!element(&e->children.back()))
                    return false;
            } else {
                // Text is added piece by piece around comments and children, white space included:
                // "a<!--x-->b" gives "ab". Without a further "<" it runs to the end, and the next
                // round reports the missing end tag.
                size_t end = s.find('<', at);
                if (end == std::string::npos)
                    end = s.size();
                std::string text;
                if (!decode(s.substr(at, end - at), &text))
                    return false;
                e->text += text;
                at = end;
            }
        }
    }
};

// Puts each child before its own descendants. The pointers lead into the caller's tree, so they
// hold only while that tree lives and its child vectors stay unchanged.
void collect(const XmlElement& e, std::vector<const XmlElement*>* out)
{
    for (const XmlElement& child : e.children) {
        out->push_back(&child);
        collect(child, out);
    }
}

}  // namespace

std::string XmlElement::get(const std::string& attribute) const
{
    auto it = attributes.find(attribute);
    return it == attributes.end() ? std::string() : it->second;
}

bool parse_xml(const std::string& text, XmlElement* root, std::string* error)
{
    Reader r{text, 0, std::string()};
    *root = XmlElement{};
    // Comments and processing instructions may stand before and after the root element; the first
    // step to fail stops the chain.
    bool ok = r.skip_misc() && r.element(root) && r.skip_misc();
    // A second root is caught here: "<a/><b/>" stops at 4 of 8 characters.
    if (ok && r.at != text.size())
        ok = r.fail("text after the document element");
    // `error` is written only on failure, when root may hold a partly read tree.
    if (!ok)
        *error = r.error;
    return ok;
}

std::vector<const XmlElement*> descendants(const XmlElement& root)
{
    std::vector<const XmlElement*> out;
    collect(root, &out);
    return out;
}
