#include "UdbCheck.h"

#include "udbDatabase.h"
#include "udbErrors.h"
#include "udbHeaders.h"
#include "udbIOInterface.h"
#include "udbMapPage.h"
#include "udbRecord.h"
#include "udbSystemTables.h"
#include "udbTableDefMgr.h"

#include <array>
#include <cstring>
#include <fstream>
#include <set>

namespace udbtool {

using namespace udb;

namespace {

std::string ErrorLine(const std::exception& e) {
    if (auto* u = dynamic_cast<const EUdbDatabaseError*>(&e))
        return std::string(ErrorText(u->ErrorCode())) +
               (u->CustomMessage().empty() ? "" : ": " + u->CustomMessage()) + " (error " +
               std::to_string(u->ErrorCode()) + ")";
    return e.what();
}

int32_t I32(const std::vector<uint8_t>& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

} // namespace

std::vector<std::string> CheckFileStructures(const std::string& path) {
    std::vector<std::string> problems;
    // The file is read a page at a time: a check of a large log holds no
    // more than the fixed pages and one map page.
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const uint64_t fileSize = in ? static_cast<uint64_t>(in.tellg()) : 0;
    auto readAt = [&](uint64_t offset, size_t length) {
        std::vector<uint8_t> bytes(length, 0);
        in.clear();
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
        return bytes;
    };
    const uint32_t pageSize = layout::kDefaultPageSize;
    if (fileSize < static_cast<uint64_t>(layout::kInitialPageCount) * pageSize) {
        problems.push_back("file: " + std::to_string(fileSize) + " bytes is shorter than the six fixed pages");
        return problems;
    }
    const std::vector<uint8_t> file = readAt(0, static_cast<size_t>(layout::kInitialPageCount) * pageSize);
    if (fileSize % pageSize != 0)
        problems.push_back("file: size " + std::to_string(fileSize) + " is not a whole number of pages");
    const uint64_t pages = fileSize / pageSize;

    TDatabaseHeader header;
    try {
        header = TDatabaseHeader::DecodeChecked(
            std::span<const uint8_t, TDatabaseHeader::kSize>(file.data(), 254), "check");
    } catch (const std::exception& e) {
        problems.push_back("database header: " + ErrorLine(e));
        header = TDatabaseHeader::Decode(std::span<const uint8_t, TDatabaseHeader::kSize>(file.data(), 254));
    }
    if (header.ProtectionLevel > 0) {
        std::span<const uint8_t, TSecurityHeader::kSize> bytes(file.data() + layout::kSecurityHeaderOffset,
                                                               40);
        TSecurityHeader security = TSecurityHeader::Decode(bytes);
        if (security.Checksum != TSecurityHeader::ComputeChecksum(bytes))
            problems.push_back("security header: The Security Header CRC is incorrect");
    }

    std::vector<uint8_t> global(file.begin() + layout::kGlobalHeaderOffset,
                                file.begin() + layout::kGlobalHeaderOffset + layout::kGlobalHeaderSize);
    const int32_t firstMap = I32(global, gh::FirstMapPage);
    const int32_t mapCount = I32(global, gh::MapPageCount);
    const uint32_t perPage = TMapPage::EntriesPerPage(pageSize);
    if (firstMap != static_cast<int32_t>(layout::kFirstMapPageNo * pageSize))
        problems.push_back("global header: the first map page is at " + std::to_string(firstMap));
    const uint64_t needed = (pages + perPage - 1) / perPage;
    if (mapCount < 1 || static_cast<uint64_t>(mapCount) < needed)
        problems.push_back("global header: " + std::to_string(mapCount) + " map pages cannot describe " +
                           std::to_string(pages) + " pages");
    // Walk the map chain.
    std::set<int64_t> seen;
    int64_t address = firstMap;
    for (int32_t ordinal = 0; ordinal < mapCount && address != 0; ++ordinal) {
        const std::string where = "map page " + std::to_string(ordinal) + ": ";
        if (address % pageSize != 0 || address < 0 ||
            static_cast<uint64_t>(address) + pageSize > fileSize || !seen.insert(address).second) {
            problems.push_back(where + "address " + std::to_string(address) + " is invalid");
            break;
        }
        const std::vector<uint8_t> page = readAt(static_cast<uint64_t>(address), pageSize);
        if (I32(page, 0) != ordinal)
            problems.push_back(where + "holds ordinal " + std::to_string(I32(page, 0)));
        const uint64_t ownPage = static_cast<uint64_t>(address) / pageSize;
        const uint64_t firstPage = static_cast<uint64_t>(ordinal) * perPage;
        if (ownPage >= firstPage && ownPage < firstPage + perPage &&
            U16(page, TMapPage::EntryOffset(static_cast<uint32_t>(ownPage - firstPage))) != usage::MapPage)
            problems.push_back(where + "its own entry is not marked as a map page");
        // Entries of pages beyond the end of the file must be empty.
        for (uint32_t i = 0; i < perPage; ++i) {
            const uint16_t entry = U16(page, TMapPage::EntryOffset(i));
            const uint64_t pageNo = firstPage + i;
            if (pageNo >= pages && entry != 0) {
                problems.push_back(where + "page " + std::to_string(pageNo) +
                                   " lies beyond the end of the file");
                break;
            }
            if (pageNo < pages && entry == 0) {
                problems.push_back(where + "page " + std::to_string(pageNo) + " has no map entry");
                break;
            }
        }
        // The free-entry chain: ascending offsets of entries marked free.
        uint16_t link = U16(page, 8);
        uint16_t last = 0;
        for (uint32_t steps = 0; link != 0; ++steps) {
            if (link < TMapPage::kHeaderSize || link >= pageSize || (link - TMapPage::kHeaderSize) % 2 != 0 ||
                link <= last || steps > perPage) {
                problems.push_back(where + "the free-entry chain is damaged at offset " +
                                   std::to_string(link));
                break;
            }
            const uint16_t entry = U16(page, link);
            if (!(entry & kFreeEntryBit)) {
                problems.push_back(where + "the free-entry chain reaches a page in use");
                break;
            }
            last = link;
            link = entry & 0x7FFF;
        }
        address = I32(page, 4);
        if (ordinal + 1 == mapCount && address != 0)
            problems.push_back(where + "the last map page links to another one");
    }
    if (static_cast<int32_t>(seen.size()) < mapCount && problems.empty())
        problems.push_back("map: the chain ends after " + std::to_string(seen.size()) + " of " +
                           std::to_string(mapCount) + " pages");
    return problems;
}

std::vector<std::string> CheckTables(TUdbDataBase& db, std::vector<std::string>* notes) {
    std::vector<std::string> problems;
    std::vector<std::string> names;
    try {
        names = db.TableNames(true);
    } catch (const std::exception& e) {
        problems.push_back("catalogue: " + ErrorLine(e));
        return problems;
    }
    for (const std::string& name : names) {
        const std::string where = "table " + name + ": ";
        TOpenTableDef* open = nullptr;
        try {
            open = &db.OpenTableDefConnection(name);
        } catch (const std::exception& e) {
            problems.push_back(where + ErrorLine(e));
            continue;
        }
        try {
            TSystemTable table(*open, db.SortOrder());
            for (auto* store : {open->Records.get(), open->Blobs.get()})
                if (auto* disk = dynamic_cast<TDiskIOInterface*>(store)) {
                    try {
                        disk->CountFreeBlocks();
                    } catch (const std::exception& e) {
                        problems.push_back(where + (store == open->Records.get() ? "record" : "blob") +
                                           " store: " + ErrorLine(e));
                    }
                }
            TTableCheckResult result = table.Data().CheckIntegrity();
            for (const auto& p : result.Problems)
                problems.push_back(where + p);
            if (notes) {
                for (const auto& n : open->Def.ReadNotes)
                    notes->push_back("note: " + n + " (table " + name + ")");
                for (const auto& n : result.Notes)
                    notes->push_back(n + " (table " + name + ")");
            }
            // Every record and every blob chain.
            const TInternalFields& fields = open->Def.InternalFields;
            for (uint64_t address : table.Data().Records().ListRecords()) {
                std::vector<uint8_t> record;
                try {
                    record = table.Data().ReadRecord(address);
                } catch (const std::exception& e) {
                    problems.push_back(where + "record at " + std::to_string(address) + ": " + ErrorLine(e));
                    continue;
                }
                for (int i = 0; i < fields.Count(); ++i) {
                    const TInternalFieldItem& field = fields.Item(i);
                    if (!IsBlobFieldType(field.DataType))
                        continue;
                    try {
                        table.Data().ReadBlob(record, field);
                    } catch (const std::exception& e) {
                        problems.push_back(where + "record at " + std::to_string(address) + ", field " +
                                           field.FieldName + ": " + ErrorLine(e));
                    }
                }
            }
        } catch (const std::exception& e) {
            problems.push_back(where + ErrorLine(e));
        }
        try {
            db.CloseTableDefConnection(*open);
        } catch (const std::exception& e) {
            problems.push_back(where + ErrorLine(e));
        }
    }
    return problems;
}

} // namespace udbtool
