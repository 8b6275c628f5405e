/*
 * In address- or leak-sanitizer builds this collects the names of the loaded libraries and reopens
 * each with RTLD_NODELETE, so that a later dlclose cannot unmap it; in other builds the function
 * body is empty.
 */
#include "platform/core/Sanitizer.h"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define SR_KEEP_LIBRARIES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define SR_KEEP_LIBRARIES 1
#endif
#endif

#ifdef SR_KEEP_LIBRARIES
static int CollectName(dl_phdr_info* info, size_t, void* data)
{
    // The main program is usually listed with an empty name; there is nothing to reopen for it.
    if (info->dlpi_name && info->dlpi_name[0])
        static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
    // A nonzero result would end the walk at this entry.
    return 0;
}
#endif

void KeepLoadedLibraries()
{
#ifdef SR_KEEP_LIBRARIES
    // Names first: the loader's lock is held while the list is walked.
    std::vector<std::string> names;
    dl_iterate_phdr(CollectName, &names);
    for (const std::string& name : names)
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}
