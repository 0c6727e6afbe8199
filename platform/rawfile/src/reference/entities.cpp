// The document type of a run, read with libxml2's reader up to the root element: entities are not
// substituted and nothing is loaded from outside, so the declarations are seen but never expanded.
#include "reference/entities.h"

#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>

namespace msnav::rawfile {

bool DeclaresEntities(const std::string& path, std::string& name) {
    xmlTextReaderPtr reader =
        xmlReaderForFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (reader == nullptr)
        return false;
    bool declares = false;
    // Asking the reader for its document hands the document over: the reader no longer frees it.
    xmlDocPtr doc = nullptr;
    while (xmlTextReaderRead(reader) == 1) {
        if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT)
            continue;
        doc = xmlTextReaderCurrentDoc(reader);
        xmlDtdPtr subset = doc ? doc->intSubset : nullptr;
        auto* entities = subset ? static_cast<xmlHashTablePtr>(subset->entities) : nullptr;
        if (entities && xmlHashSize(entities) > 0) {
            declares = true;
            xmlHashScan(
                entities,
                [](void* payload, void* data, const xmlChar*) {
                    auto* first = static_cast<std::string*>(data);
                    auto* entity = static_cast<xmlEntityPtr>(payload);
                    if (first->empty() && entity && entity->name)
                        *first = reinterpret_cast<const char*>(entity->name);
                },
                &name);
        }
        break; // the internal subset is complete once the root element starts
    }
    xmlFreeTextReader(reader);
    if (doc != nullptr)
        xmlFreeDoc(doc);
    return declares;
}

} // namespace msnav::rawfile
