// make-locations: builds the airport file LOCATIONS.UDB from the airport list
// (data/airports.csv) at build time.
//
//   make-locations AIRPORTS.CSV OUTPUT.UDB
#include "AirportCsv.h"
#include "LocationsFile.h"

#include <filesystem>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make-locations AIRPORTS.CSV OUTPUT.UDB\n";
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::cerr << "make-locations: cannot read " << argv[1] << "\n";
            return 1;
        }
        const auto rows = skylore::locations::ReadAirportCsv(in);
        // The output is a build product: the previous one is replaced.
        std::filesystem::remove(argv[2]);
        skylore::locations::WriteLocationsFile(argv[2], rows);
        std::cout << "make-locations: " << rows.size() << " airports written to " << argv[2] << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "make-locations: " << e.what() << "\n";
        return 1;
    }
}
