// Random rows and filter expressions for the tests that compare optimised
// and full-scan filters. Fields: ID (integer), Name (string), Flown (date),
// Hours (float), Night (boolean), PTo (integer).
#pragma once

#include "DbValue.h"

#include <cstdio>
#include <random>
#include <string>

namespace udb::test {

inline const char* const kNames[] = {"Smith", "smith", "SMITH",    "Smyth", "Sm",       "S",   "",
                                     "Jones", "jones", "\xC9mile", "emile", "Zo\xEB",   "zoe", "O'Brien",
                                     "a b",   "ab ",   "Sm%th",    "Sm_th", "\xE9mile", "ZOE"};
inline const char* const kPatterns[] = {"Sm%",   "sm%",   "_mith", "%th", "S%h", "%", "\xC9%", "\xE9%",
                                        "Sm!%%", "Sm!_%", "a %",   "ab%", "Z_e", "S", "Sm%t_", "O''%"};

class TGenerator {
public:
    explicit TGenerator(unsigned seed) : FRandom(seed) {}

    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(FRandom); }
    bool Chance(int percent) { return Int(1, 100) <= percent; }
    template <typename T, size_t N> const T& Pick(const T (&items)[N]) { return items[Int(0, N - 1)]; }

    std::string Quote(const std::string& s) {
        std::string out = "'";
        for (char c : s) {
            out += c;
            if (c == '\'')
                out += '\'';
        }
        return out + "'";
    }

    std::string DateText() {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", Int(2004, 2006), Int(1, 12), Int(1, 28));
        return Quote(buf);
    }

    std::string RelOp() {
        static const char* const ops[] = {"=", "<>", "<", "<=", ">", ">="};
        return Pick(ops);
    }

    std::string IntLeaf(const std::string& field) {
        switch (Int(0, 6)) {
        case 0:
            return field + " between " + std::to_string(Int(-5, 30)) + " and " + std::to_string(Int(10, 55));
        case 1:
            return field + (Chance(70) ? " in (" : " not in (") + std::to_string(Int(0, 50)) + ", " +
                   std::to_string(Int(0, 50)) + ")";
        case 2:
            return field + (Chance(50) ? " is null" : " is not null");
        case 3:
            return std::to_string(Int(-5, 55)) + " " + RelOp() + " " + field;
        case 4:
            return field + " " + RelOp() + " " + std::to_string(Int(0, 50)) + ".5";
        default:
            return field + " " + RelOp() + " " + std::to_string(Int(-5, 55));
        }
    }

    std::string NameLeaf() {
        switch (Int(0, 5)) {
        case 0:
        case 1:
            return std::string("Name ") + (Chance(80) ? "like " : "not like ") + Quote(Pick(kPatterns)) +
                   (Chance(30) ? " escape '!'" : "");
        case 2:
            return "Name = " + Quote(std::string(Pick(kNames)) + "*");
        case 3:
            return std::string("Name ") + (Chance(50) ? "is null" : "is not null");
        case 4:
            return "Name in (" + Quote(Pick(kNames)) + ", " + Quote(Pick(kNames)) + ")";
        default:
            return "Name " + RelOp() + " " + Quote(Pick(kNames));
        }
    }

    std::string Leaf() {
        switch (Int(0, 6)) {
        case 0:
            return IntLeaf("ID");
        case 1:
            return IntLeaf("PTo");
        case 2:
        case 3:
            return NameLeaf();
        case 4:
            if (Chance(30))
                return "Flown between " + DateText() + " and " + DateText();
            return "Flown " + RelOp() + " " + DateText();
        case 5:
            return "Hours " + RelOp() + " " + std::to_string(Int(0, 20) / 4.0).substr(0, 4);
        default:
            return Chance(50) ? "Night" : (Chance(50) ? "Night = true" : "Night is null");
        }
    }

    std::string Condition(int depth) {
        if (depth == 0 || Chance(35))
            return Leaf();
        switch (Int(0, 4)) {
        case 0:
            return "not (" + Condition(depth - 1) + ")";
        case 1:
        case 2:
            return "(" + Condition(depth - 1) + " and " + Condition(depth - 1) + ")";
        default:
            return "(" + Condition(depth - 1) + " or " + Condition(depth - 1) + ")";
        }
    }

    TValue Maybe(TValue v) { return Chance(12) ? TValue() : v; }

private:
    std::mt19937 FRandom;
};

} // namespace udb::test
