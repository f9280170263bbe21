// What a first word that names no subcommand most likely meant: a misspelt subcommand, or a file to play.
#pragma once
#include <string>
#include <vector>

// Edits between two words: insertions, deletions, substitutions and swaps of neighbours, one each.
int wordDistance(const std::string& a, const std::string& b);
// The subcommand word was most likely meant for, or "" when it reads as a file name: a word that names an
// existing file, or holds '/' or '.', or is more than two edits from every name, is a file.
std::string misspeltSubcommand(const std::string& word, const std::vector<std::string>& names);
