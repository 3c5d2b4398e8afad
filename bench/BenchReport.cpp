/*
 * Turns a tab-separated file of benchmark samples into a printed report: timings by tree and mode,
 * summary tables, then PASS, FAIL or SKIP lines against fixed targets. ReadSamples fills one
 * Samples store before anything is printed, and Report then only reads from it. Runs are filed
 * under a tree/mode/name key, and the statistics reach them through RunsOf, which hides the runs
 * of a command that has a failure on record. Missing data travels as a Spread that is not known or
 * as a negative number, so the printing code can tell it from a real zero.
 */
#include "BenchReport.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// --- Targets ---------------------------------------------------------------

// At the reference tree (200,000 entries), all data columns, foldtally-list's
// time at most:
constexpr double kWarmVsGdu = 0.6; // x gdu's, warm cache, all cores
constexpr double kColdVsGdu = 0.5; // x gdu's, cold cache, all cores
constexpr double kOneCoreVsNcdu = 0.8; // x ncdu -e's, one core
constexpr double kTwoCoresVsNcdu = 0.45; // x ncdu -e's, two cores
// ...and at every mixed tree, warm, all cores: x the parallel floor's.
constexpr double kWarmVsFloor = 1.2;
// time(big tree) / time(reference tree), warm, for five times the entries.
constexpr double kGrowth = 5.5;
// GrowthTarget scales kGrowth by how the two trees really compare: five times the entries may take
// 5.5 times as long, but twice the entries only 5.5 x 2 / 5 = 2.2 times.
constexpr double kGrowthEntries = 5.0;
// The chain and the empty folders: x find's time, warm.
constexpr double kShapeVsFind = 1.5;
// Peak memory at the big tree: this times the listing's bytes, plus:
constexpr double kPeakPerByte = 1.5;
// The fixed part lets a small listing pass although the program itself needs memory: 100 MiB of
// output allows 1.5 x 100 + 64 = 214 MiB, and 1 MiB still allows 65.5.
constexpr double kPeakExtraMiB = 64;
// The forms mode, at the reference tree: each of these at most `limit` times
// the other's time, in that mode; and every form and option, at every tree
// it ran on, within the peak memory above of its own output.
struct FormTarget {
	const char* name;
	const char* other;
	// Must be spelled as in the samples, since it becomes part of the key the runs are looked up
	// by; a mode that was not timed gives a SKIP.
	const char* mode;
	double limit;
};
// The rows with 1.15 compare a listing that has an option with the same listing without it, so
// there the limit means at most 15 percent more time.
constexpr FormTarget kFormTargets[] = {
	{"fold-jsonl", "gdu", "forms", 0.5},
	{"fold-ncdu", "gdu", "forms", 0.5},
	{"fold-csv", "gdu", "forms", 0.5},
	{"fold-html", "gdu", "forms", 0.6},
	{"fold-jsonl", "ncdu", "forms-onecore", 1.0},
	{"fold-ncdu", "ncdu", "forms-onecore", 1.0},
	{"fold-sort-name", "fold", "forms", 1.15},
	{"fold-du", "fold", "forms", 1.15},
	{"fold-jsonl-sort-name", "fold-jsonl", "forms", 1.15},
	{"fold-jsonl-du", "fold-jsonl", "forms", 1.15},
};

// PrintTargets looks for a mixed tree of exactly this size and falls back to the smallest mixed
// one.
constexpr long long kReferenceEntries = 200000;

// --- The samples -----------------------------------------------------------

struct Run {
	// Pairs the runs of two commands: Ratio divides only times that carry the same number.
	int repetition = 0;
	double seconds = 0;
	double peakMiB = 0;
	// Stays false when the run's line has no disk fields, which keeps the zeros below out of the
	// queue depth statistics.
	bool hasDisk = false;
	double queueDepth = 0;
	long long reads = 0;
};

struct Tree {
	std::string name;
	long long entries = 0;
	std::string label;
	// In MiB; -1 until a listing line for this tree is read, and the readers test the sign before
	// they use it.
	double listingMiB = -1;
	// Empty unless a drops line names this tree; shown under the cold mode only.
	std::string dropNote;
};

// Filled once by ReadSamples and not changed afterwards, so pointers into its trees and runs stay
// valid while the report is printed.
struct Samples {
	std::vector<Tree> trees;
	// (tree, mode) in the order they were timed.
	std::vector<std::pair<std::string, std::string>> timed;
	std::vector<std::string> names; // in the order met, fold first
	std::map<std::string, std::vector<Run>> runs; // by tree/mode/name
	std::map<std::string, std::string> failures; // by tree/mode/name, or tree/*/name
	// A key's presence also tells that the form ran on that tree: FormRows and FormPeakTargets
	// choose their forms by it.
	std::map<std::string, double> outputMiB; // the forms' outputs, by tree/name
	std::map<std::string, std::string> options; // the forms' options, by name

	// Null when no tree line gave this name, which SummaryRows takes as a reason to leave the row
	// out.
	const Tree* Find(const std::string& name) const
	{
		for (const Tree& tree : trees) {
			if (tree.name == name)
				return &tree;
		}
		return nullptr;
	}
};

// For example "mixed-a/warm/fold". A failure that holds for all modes is filed with "*" as the
// mode.
std::string Key(const std::string& tree, const std::string& mode, const std::string& name)
{
	return tree + "/" + mode + "/" + name;
}

// An empty field between two tabs is kept, but one after the last tab is not: "a", tab, tab, "b"
// gives three fields, while "a", tab gives one. An empty line gives none.
std::vector<std::string> SplitTabs(const std::string& line)
{
	std::vector<std::string> fields;
	std::string field;
	std::istringstream stream(line);
	while (std::getline(stream, field, '\t'))
		fields.push_back(field);
	return fields;
}

// Keeps the order of first appearance, which becomes the order of the rows and columns in the
// report.
void NoteName(Samples& samples, const std::string& name)
{
	if (std::find(samples.names.begin(), samples.names.end(), name) == samples.names.end())
		samples.names.push_back(name);
}

// Makes the list that WasTimed searches, so that a target can tell a mode that was not run from
// one that gave no usable times.
void NoteTimed(Samples& samples, const std::string& tree, const std::string& mode)
{
	auto entry = std::make_pair(tree, mode);
	if (std::find(samples.timed.begin(), samples.timed.end(), entry) == samples.timed.end())
		samples.timed.push_back(entry);
}

// Returns false only when the file cannot be opened. Lines with an unknown first field or too few
// fields are passed over; the number fields must hold numbers, because std::stoll, std::stoi and
// std::stod throw on other text.
bool ReadSamples(const char* path, Samples& samples)
{
	std::ifstream file(path);
	if (!file)
		return false;
	std::string line;
	NoteName(samples, "fold");
	while (std::getline(file, line)) {
		std::vector<std::string> f = SplitTabs(line);
		if (f.empty())
			continue;
		// A tree's line has to come before its listing and drops lines, since those look the tree
		// up among the ones already read and otherwise change nothing.
		if (f[0] == "tree" && f.size() >= 4) {
			samples.trees.push_back({f[1], std::stoll(f[2]), f[3], -1, ""});
		} else if (f[0] == "listing" && f.size() >= 3) {
			for (Tree& tree : samples.trees) {
				if (tree.name == f[1])
					tree.listingMiB = std::stod(f[2]) / 1048576;
			}
		} else if (f[0] == "output" && f.size() >= 4) {
			NoteName(samples, f[2]);
			// Bytes to MiB: 10485760 becomes 10.
			samples.outputMiB[f[1] + "/" + f[2]] = std::stod(f[3]) / 1048576;
			// SplitTabs gives no empty last field, so a form without options arrives with four
			// fields. It is stored with empty options, so FormLabel still finds it and calls it
			// "text form, names only".
			samples.options[f[2]] = f.size() >= 5 ? f[4] : "";
		} else if (f[0] == "failed" && f.size() >= 5) {
			NoteName(samples, f[3]);
			// emplace leaves an existing entry alone, so the first reason given for a key is the
			// one reported.
			samples.failures.emplace(Key(f[1], f[2], f[3]), f[4]);
		} else if (f[0] == "run" && f.size() >= 8) {
			NoteName(samples, f[4]);
			// The check runs are stored like others, but their mode gets no section and no summary
			// row.
			if (f[2] != "check")
				NoteTimed(samples, f[1], f[2]);
			// A run with anything but 0 here is not kept as a sample. This comes after NoteTimed,
			// so the mode counts as timed even when none of its runs are kept.
			if (std::stoi(f[7]) != 0)
				continue;
			Run run;
			run.repetition = std::stoi(f[3]);
			// The field is in nanoseconds: 1500000000 becomes 1.5 s.
			run.seconds = std::stod(f[5]) / 1e9;
			// The field is in KiB: 2048 becomes 2 MiB.
			run.peakMiB = std::stod(f[6]) / 1024;
			// The two disk fields are taken together or not at all.
			if (f.size() >= 10) {
				run.hasDisk = true;
				run.queueDepth = std::stod(f[8]);
				run.reads = std::stoll(f[9]);
			}
			samples.runs[Key(f[1], f[2], f[4])].push_back(run);
		} else if (f[0] == "drops" && f.size() >= 5) {
			for (Tree& tree : samples.trees) {
				if (tree.name != f[1])
					continue;
				tree.dropNote = "cache dropped before each of the " + f[2] + " runs: " + f[3]
					+ " dentries cached before the first, at most " + f[4] + " right after any";
				// Compares the most entries left in the cache after any drop with the size of the
				// tree: for 200000 entries, 200000 left gives the warning and 199999 does not.
				if (std::stoll(f[4]) >= tree.entries)
					tree.dropNote += " (WARNING: more than the tree's entries: maybe not cold)";
			}
		}
	}
	return true;
}

// --- Statistics ------------------------------------------------------------

double Median(std::vector<double> values)
{
	if (values.empty())
		return 0;
	// Sorts the function's own copy, so the caller's values keep their order.
	std::sort(values.begin(), values.end());
	size_t n = values.size();
	// With an even count the two middle values are averaged: 1, 2, 4, 9 gives (2 + 4) / 2 = 3,
	// while 1, 2, 9 gives 2.
	return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Spread {
	// False when there were no values at all. Callers must test it first, because the zeros below
	// would otherwise pass for measurements.
	bool known = false;
	double median = 0;
	double least = 0;
	double most = 0;
};

Spread SpreadOf(const std::vector<double>& values)
{
	Spread spread;
	if (values.empty())
		return spread;
	spread.known = true;
	spread.median = Median(values);
	spread.least = *std::min_element(values.begin(), values.end());
	spread.most = *std::max_element(values.begin(), values.end());
	return spread;
}

// The format must take exactly one double; snprintf cuts a result longer than 63 characters.
std::string Format(const char* format, double value)
{
	char buffer[64];
	snprintf(buffer, sizeof(buffer), format, value);
	return buffer;
}

// "0.36 (0.33-0.40)", or the median alone when every run gave it.
std::string RatioText(const Spread& spread)
{
	if (!spread.known)
		return "-";
	std::string text = Format("%.2f", spread.median);
	std::string least = Format("%.2f", spread.least);
	std::string most = Format("%.2f", spread.most);
	// Compares the rounded texts, not the numbers: 0.361 and 0.364 both read 0.36, so no brackets
	// are added for them.
	if (least != most)
		text += " (" + least + "-" + most + ")";
	return text;
}

// Answers questions about the samples and prints the answers. It holds a reference and copies
// nothing, so the Samples must outlive it.
class Report {
public:
	explicit Report(const Samples& samples) :
		fSamples(samples)
	{
	}

	void Print() const;

private:
	std::string Failure(const std::string& tree, const std::string& mode,
		const std::string& name) const;
	const std::vector<Run>* RunsOf(const std::string& tree, const std::string& mode,
		const std::string& name) const;
	Spread Times(const std::string& tree, const std::string& mode, const std::string& name) const;
	Spread Ratio(const std::string& tree, const std::string& mode, const std::string& name,
		const std::string& other) const;
	double Peak(const std::string& tree, const std::string& mode, const std::string& name) const;
	Spread QueueDepth(const std::string& tree, const std::string& mode,
		const std::string& name) const;
	std::string Label(const std::string& name, const std::string& mode) const;
	bool WasTimed(const std::string& tree, const std::string& mode) const;
	std::vector<std::string> Peers() const;

	std::string FormLabel(const std::string& name) const;
	double FormPeak(const std::string& tree, const std::string& name) const;

	void PrintMode(const Tree& tree, const std::string& mode) const;
	std::vector<std::vector<std::string>> SummaryRows() const;
	std::vector<std::vector<std::string>> FormRows() const;
	void PrintSummary() const;
	void PrintTargets() const;
	void RatioTarget(const std::string& tree, const std::string& mode, const std::string& name,
		const std::string& other, double limit, const std::string& text) const;
	void GrowthTarget(const Tree& small, const Tree& big) const;
	void PeakTarget(const Tree& big) const;
	void FormPeakTargets() const;

	const Samples& fSamples;
};

// The forms mode times foldtally-list in several forms, named fold-*, beside
// fold itself; the other modes time fold alone.
bool IsFormsMode(const std::string& mode)
{
	return mode.starts_with("forms");
}

// Holds for fold itself as well as for the fold-* forms. Any other name, the floor included,
// counts as a peer.
bool IsFoldtally(const std::string& name)
{
	return name.starts_with("fold");
}

// The listing an option is added to: fold-jsonl for fold-jsonl-du, fold for
// fold-sort-name; empty for a form of its own.
std::string BaseOf(const std::string& name)
{
	// Cuts at the option's first letter: "fold-jsonl-sort-name" gives "fold-jsonl". The leading
	// hyphens keep the cut from leaving a trailing one on the base, which must match a recorded
	// name.
	for (const char* option : {"-sort-", "-du"}) {
		size_t at = name.find(option);
		if (at != std::string::npos)
			return name.substr(0, at);
	}
	return "";
}

// The short text for the summary table; a mode without a text of its own, such as warm, is shown
// by its name.
std::string ModeLabel(const std::string& mode)
{
	if (mode == "onecore")
		return "warm, 1 core";
	if (mode == "twocores")
		return "warm, 2 cores";
	return mode;
}

std::string ModeLongLabel(const std::string& mode)
{
	if (mode == "warm")
		return "warm cache, all cores";
	if (mode == "onecore")
		return "warm cache, one core (taskset -c 0)";
	if (mode == "twocores")
		return "warm cache, two cores (taskset -c 0,1)";
	if (mode == "forms")
		return "forms and options, warm cache, all cores";
	if (mode == "forms-onecore")
		return "forms, warm cache, one core (taskset -c 0)";
	// Reached by cold and by any mode not named above, so a new mode needs its own case here to be
	// labelled correctly.
	return "cold cache, all cores";
}

// "text form, all columns, --sort=name", "jsonl form, --du", "text form,
// names only": the form and what the options add to it.
std::string Report::FormLabel(const std::string& name) const
{
	auto found = fSamples.options.find(name);
	// A form with no output line, for instance one that failed, has no recorded options and is
	// shown by its bare name.
	if (found == fSamples.options.end())
		return name;
	std::istringstream words(found->second);
	// The form stays "text" when the options name none.
	std::string word, form = "text", columns, rest;
	int columnCount = 0;
	while (words >> word) {
		// Nine is the length of "--format=", so "--format=jsonl --du" gives the form "jsonl" and
		// the rest ", --du", and the label reads "jsonl form, --du".
		if (word.starts_with("--format="))
			form = word.substr(9);
		else if (word == "--symlinks" || word == "--size" || word == "--createtime"
			|| word == "--modifiedtime") {
			columnCount++;
			columns += (columns.empty() ? "" : " ") + word;
		} else {
			rest += ", " + word;
		}
	}
	// The four column options are those tested in the loop above; a column option added there
	// changes this number too.
	if (columnCount == 4)
		columns = "all columns";
	else if (columns.empty() && form == "text")
		columns = "names only";
	return form + " form" + (columns.empty() ? "" : ", " + columns) + rest;
}

std::string Report::Label(const std::string& name, const std::string& mode) const
{
	// Has to come before the test for "fold": in the forms modes fold is one form among several
	// and needs its options spelled out.
	if (IsFoldtally(name) && IsFormsMode(mode))
		return FormLabel(name);
	if (name == "fold")
		return "foldtally-list";
	if (name == "floor")
		return mode == "onecore" ? "floor (plain-walk)" : "floor (parallel-walk)";
	return name;
}

// SummaryRows calls this for its header and again for each row, and depends on getting the same
// order both times.
std::vector<std::string> Report::Peers() const
{
	std::vector<std::string> peers;
	for (const std::string& name : fSamples.names) {
		if (!IsFoldtally(name))
			peers.push_back(name);
	}
	return peers;
}

std::string Report::Failure(const std::string& tree, const std::string& mode,
	const std::string& name) const
{
	// The failure that holds for all modes is looked up first and wins over one recorded for this
	// mode alone. An empty result means no failure.
	for (const std::string& key : {Key(tree, "*", name), Key(tree, mode, name)}) {
		auto found = fSamples.failures.find(key);
		if (found != fSamples.failures.end())
			return found->second;
	}
	return "";
}

const std::vector<Run>* Report::RunsOf(const std::string& tree, const std::string& mode,
	const std::string& name) const
{
	// A recorded failure hides runs that did succeed, so a command that failed part of the time
	// gets no median or peak. Null stands for both failed and never run; Failure tells them apart.
	if (!Failure(tree, mode, name).empty())
		return nullptr;
	auto found = fSamples.runs.find(Key(tree, mode, name));
	return found == fSamples.runs.end() || found->second.empty() ? nullptr : &found->second;
}

Spread Report::Times(const std::string& tree, const std::string& mode,
	const std::string& name) const
{
	const std::vector<Run>* runs = RunsOf(tree, mode, name);
	std::vector<double> values;
	if (runs != nullptr) {
		for (const Run& run : *runs)
			values.push_back(run.seconds);
	}
	return SpreadOf(values);
}

// The ratios of `name`'s time to `other`'s, in each repetition both ran.
Spread Report::Ratio(const std::string& tree, const std::string& mode, const std::string& name,
	const std::string& other) const
{
	const std::vector<Run>* mine = RunsOf(tree, mode, name);
	const std::vector<Run>* theirs = RunsOf(tree, mode, other);
	std::vector<double> ratios;
	if (mine != nullptr && theirs != nullptr) {
		for (const Run& a : *mine) {
			for (const Run& b : *theirs) {
				// Two runs in repetition 1 of 1.0 s and 2.0 s, and in repetition 2 of 1.2 s and
				// 3.0 s, give 0.5 and 0.4, so a median of 0.45. A repetition that one side lacks
				// adds nothing, and a zero time is never divided by.
				if (a.repetition == b.repetition && b.seconds > 0)
					ratios.push_back(a.seconds / b.seconds);
			}
		}
	}
	return SpreadOf(ratios);
}

double Report::Peak(const std::string& tree, const std::string& mode, const std::string& name) const
{
	const std::vector<Run>* runs = RunsOf(tree, mode, name);
	// Below any real peak, so it survives only when there are no runs. The result is the highest
	// peak, not the median, because the memory limits are meant for the worst run.
	double peak = -1;
	if (runs != nullptr) {
		for (const Run& run : *runs)
			peak = std::max(peak, run.peakMiB);
	}
	return peak;
}

// The highest peak of a form's runs, on all cores and on one.
double Report::FormPeak(const std::string& tree, const std::string& name) const
{
	// A mode without runs gives -1 and loses to the other; the result is negative only when both
	// lack runs.
	return std::max(Peak(tree, "forms", name), Peak(tree, "forms-onecore", name));
}

Spread Report::QueueDepth(const std::string& tree, const std::string& mode,
	const std::string& name) const
{
	const std::vector<Run>* runs = RunsOf(tree, mode, name);
	std::vector<double> values;
	if (runs != nullptr) {
		for (const Run& run : *runs) {
			// A run without disk data would otherwise count as depth 0 and pull the median down.
			if (run.hasDisk)
				values.push_back(run.queueDepth);
		}
	}
	return SpreadOf(values);
}

bool Report::WasTimed(const std::string& tree, const std::string& mode) const
{
	return std::find(fSamples.timed.begin(), fSamples.timed.end(), std::make_pair(tree, mode))
		!= fSamples.timed.end();
}

void Report::PrintMode(const Tree& tree, const std::string& mode) const
{
	printf("-- %s, %s\n", tree.label.c_str(), ModeLongLabel(mode).c_str());
	bool forms = IsFormsMode(mode);
	int width = forms ? 36 : 22;
	for (const std::string& name : fSamples.names) {
		// Each mode shows its own commands, and the failures among them.
		bool ownName = forms ? IsFoldtally(name) : !name.starts_with("fold-");
		// A command from outside the mode's own set is still shown when it has runs, as gdu and
		// ncdu do when timed beside the forms.
		if (!ownName && RunsOf(tree.name, mode, name) == nullptr)
			continue;
		std::string why = Failure(tree.name, mode, name);
		std::string label = Label(name, mode);
		// A failure replaces the numbers, and its line is printed even though no runs can be
		// shown.
		if (!why.empty()) {
			printf("   %-*s %s\n", width, label.c_str(), why.c_str());
			continue;
		}
		Spread times = Times(tree.name, mode, name);
		if (!times.known)
			continue;
		// RunsOf cannot return null here: known times come only from runs it returned.
		const std::vector<Run>& runs = *RunsOf(tree.name, mode, name);
		printf("   %-*s %7.3f s  (%.3f to %.3f, %zu runs)  peak %7.1f MiB", width, label.c_str(),
			times.median, times.least, times.most, runs.size(), Peak(tree.name, mode, name));
		Spread depth = QueueDepth(tree.name, mode, name);
		if (depth.known) {
			std::vector<double> reads;
			for (const Run& run : runs)
				reads.push_back(static_cast<double>(run.reads));
			printf("  queue depth %.1f (%.1f to %.1f), %.0f reads", depth.median, depth.least,
				depth.most, Median(reads));
		}
		auto output = fSamples.outputMiB.find(tree.name + "/" + name);
		if (forms && output != fSamples.outputMiB.end())
			printf(", output %.1f MiB", output->second);
		printf("\n");
	}
	if (forms) {
		// Their ratios are in the forms' summary.
		printf("\n");
		return;
	}
	std::string line = "   foldtally-list's time over:";
	bool any = false;
	for (const std::string& other : Peers()) {
		Spread ratio = Ratio(tree.name, mode, "fold", other);
		if (!ratio.known)
			continue;
		line += " " + (other == "floor" ? std::string("the floor") : other) + " " + RatioText(ratio)
			+ ",";
		any = true;
	}
	// Each ratio was added with a comma after it, so the last character is cut off. Without any
	// ratio the line would be a heading alone, and is not printed.
	if (any)
		printf("%s\n", line.substr(0, line.size() - 1).c_str());
	// How far the machine itself is from the peers: what no listing that
	// makes these system calls can go below.
	line = "   the floor's time over:";
	any = false;
	for (const std::string& other : Peers()) {
		// The floor over itself would be 1 throughout; the empty Spread leaves it out.
		Spread ratio = other == "floor" ? Spread() : Ratio(tree.name, mode, "floor", other);
		if (!ratio.known)
			continue;
		line += " " + other + " " + RatioText(ratio) + ",";
		any = true;
	}
	if (any)
		printf("%s\n", line.substr(0, line.size() - 1).c_str());
	if (mode == "cold" && !tree.dropNote.empty())
		printf("   %s\n", tree.dropNote.c_str());
	printf("\n");
}

// The header is always the first row, so a result of one row means that there is nothing to show.
std::vector<std::vector<std::string>> Report::SummaryRows() const
{
	std::vector<std::vector<std::string>> rows;
	std::vector<std::string> names;
	for (const std::string& name : fSamples.names) {
		if (!name.starts_with("fold-"))
			names.push_back(name);
	}
	// The cells of each row below are pushed in this same order: tree, mode, times, ratios, then
	// the last three. A column added here needs its cell at the same place there.
	std::vector<std::string> header {"tree", "mode"};
	for (const std::string& name : names)
		header.push_back(name == "fold" ? "foldtally-list" : name);
	for (const std::string& other : Peers())
		header.push_back("vs " + other);
	header.insert(header.end(), {"queue depth", "listing MiB", "peak MiB"});
	rows.push_back(header);
	for (const auto& [treeName, mode] : fSamples.timed) {
		const Tree* tree = fSamples.Find(treeName);
		if (tree == nullptr || IsFormsMode(mode))
			continue;
		std::vector<std::string> row {tree->label, ModeLabel(mode)};
		for (const std::string& name : names) {
			Spread times = Times(treeName, mode, name);
			// Tested first because a failed command also has no known times, and would otherwise
			// show as "-", the mark for not run.
			if (!Failure(treeName, mode, name).empty())
				row.push_back("failed");
			else
				row.push_back(times.known ? Format("%.3f s", times.median) : "-");
		}
		for (const std::string& other : Peers())
			row.push_back(RatioText(Ratio(treeName, mode, "fold", other)));
		// The disk's queue depth under foldtally-list, and under gdu.
		Spread depth = QueueDepth(treeName, mode, "fold");
		std::string depthText = depth.known ? Format("%.1f", depth.median) : "-";
		Spread gduDepth = QueueDepth(treeName, mode, "gdu");
		if (depth.known && gduDepth.known)
			depthText += Format(" (gdu %.1f)", gduDepth.median);
		row.push_back(depthText);
		row.push_back(tree->listingMiB >= 0 ? Format("%.1f", tree->listingMiB) : "-");
		double peak = Peak(treeName, mode, "fold");
		row.push_back(peak >= 0 ? Format("%.1f", peak) : "-");
		rows.push_back(row);
	}
	return rows;
}

// One row for each form and option of each tree the forms ran on, then gdu
// and ncdu: the median times on all cores and on one, the ratios to the
// peers and to the same listing without the option, the output's size and
// the peak memory with its limit.
std::vector<std::vector<std::string>> Report::FormRows() const
{
	std::vector<std::vector<std::string>> rows;
	rows.push_back({"tree", "form and options", "all cores", "vs gdu", "vs without", "1 core",
		"vs ncdu", "output MiB", "peak MiB", "at most MiB"});
	auto timeText = [this](const std::string& tree, const std::string& mode,
						const std::string& name) {
		if (!Failure(tree, mode, name).empty())
			return std::string("failed");
		Spread times = Times(tree, mode, name);
		return times.known ? Format("%.3f s", times.median) : std::string("-");
	};
	for (const Tree& tree : fSamples.trees) {
		if (!WasTimed(tree.name, "forms"))
			continue;
		// The forms that ran (or failed), then the peers timed beside them.
		std::vector<std::string> shown;
		for (const std::string& name : fSamples.names) {
			// A form is listed if it left an output or failed in the forms mode, so a failure
			// still gets its row.
			if (IsFoldtally(name)
				&& (fSamples.outputMiB.count(tree.name + "/" + name) != 0
					|| !Failure(tree.name, "forms", name).empty()))
				shown.push_back(name);
		}
		for (const char* peer : {"gdu", "ncdu"}) {
			if (RunsOf(tree.name, "forms", peer) != nullptr
				|| RunsOf(tree.name, "forms-onecore", peer) != nullptr)
				shown.push_back(peer);
		}
		for (const std::string& name : shown) {
			bool peer = !IsFoldtally(name);
			auto output = fSamples.outputMiB.find(tree.name + "/" + name);
			// The dashes hold the places of cells that may stay unfilled. The indexes below follow
			// the header: 3 vs gdu, 4 vs without, 6 vs ncdu, 7 output, 8 peak, 9 limit.
			std::vector<std::string> row {tree.label, peer ? name : FormLabel(name),
				timeText(tree.name, "forms", name), "-", "-",
				timeText(tree.name, "forms-onecore", name), "-", "-", "-", "-"};
			if (!peer) {
				row[3] = RatioText(Ratio(tree.name, "forms", name, "gdu"));
				std::string base = BaseOf(name);
				// A form of its own, such as fold-jsonl, has no listing to be compared with and
				// keeps the dash.
				if (!base.empty())
					row[4] = RatioText(Ratio(tree.name, "forms", name, base));
				row[6] = RatioText(Ratio(tree.name, "forms-onecore", name, "ncdu"));
			}
			double peak = FormPeak(tree.name, name);
			if (output != fSamples.outputMiB.end()) {
				row[7] = Format("%.1f", output->second);
				row[9] = Format("%.1f", kPeakPerByte * output->second + kPeakExtraMiB);
			}
			if (peak >= 0)
				row[8] = Format("%.1f", peak);
			rows.push_back(row);
		}
	}
	return rows;
}

void PrintTable(const std::vector<std::vector<std::string>>& rows)
{
	std::vector<size_t> widths;
	for (const auto& row : rows) {
		// Grows to the longest row met so far and never shrinks; new columns start at width 0.
		widths.resize(std::max(widths.size(), row.size()));
		for (size_t i = 0; i < row.size(); i++)
			widths[i] = std::max(widths[i], row[i].size());
	}
	for (const auto& row : rows) {
		for (size_t i = 0; i < row.size(); i++) {
			// The * in a printf format takes an int, not a size_t.
			int width = static_cast<int>(widths[i]);
			// The first two columns hold names and are aligned left, the others hold figures and
			// are aligned right.
			printf(i < 2 ? "%-*s " : " %*s", width, row[i].c_str());
		}
		printf("\n");
	}
	printf("\nThe same in Markdown:\n\n");
	for (size_t r = 0; r < rows.size(); r++) {
		for (const std::string& cell : rows[r])
			printf("| %s ", cell.c_str());
		printf("|\n");
		// Markdown needs the separator line directly after the header row, with one cell for each
		// column.
		if (r == 0) {
			for (size_t i = 0; i < rows[r].size(); i++)
				printf("|---");
			printf("|\n");
		}
	}
}

void Report::PrintSummary() const
{
	std::vector<std::vector<std::string>> rows = SummaryRows();
	if (rows.size() > 1) {
		printf(
			"Summary: median times; foldtally-list's time over each other's, the median of the\n"
			"ratios within a repetition and (in brackets) their spread; the disk's queue depth;\n"
			"foldtally-list's listing and peak memory\n\n");
		PrintTable(rows);
	}
	std::vector<std::vector<std::string>> forms = FormRows();
	// With the header alone, no form was run or recorded, and the second table is left out.
	if (forms.size() <= 1)
		return;
	if (rows.size() > 1)
		printf("\n");
	printf("The forms and options: median times, all cores and one (taskset -c 0); each\n"
		   "one's time over gdu's, over the same listing's without the option and, on one\n"
		   "core, over ncdu's; its output, its peak memory and the peak allowed\n\n");
	PrintTable(forms);
}

// Prints only: a FAIL does not reach the value PrintBenchReport returns.
void Verdict(bool pass, const std::string& text)
{
	printf("%s  %s\n", pass ? "PASS" : "FAIL", text.c_str());
}

// `name`'s time over `other`'s in `mode` at most `limit`, as the median of
// the ratios within a repetition.
void Report::RatioTarget(const std::string& tree, const std::string& mode, const std::string& name,
	const std::string& other, double limit, const std::string& text) const
{
	// The order of the tests decides the outcome: a mode that was not run is skipped, a failure of
	// the measured command fails the target, and a missing time to compare with is skipped.
	if (!WasTimed(tree, mode)) {
		printf("SKIP  %s: not run\n", text.c_str());
		return;
	}
	std::string why = Failure(tree, mode, name);
	if (!why.empty()) {
		printf("FAIL  %s: foldtally-list %s\n", text.c_str(), why.c_str());
		return;
	}
	Spread ratio = Ratio(tree, mode, name, other);
	if (!ratio.known) {
		why = Failure(tree, mode, other);
		printf("SKIP  %s: %s %s\n", text.c_str(), Label(other, mode).c_str(),
			why.empty() ? "was not timed" : why.c_str());
		return;
	}
	std::string floor;
	// Printed beside the result for comparison and without effect on the verdict; left out where
	// the floor is itself the other side.
	Spread floorRatio = Ratio(tree, mode, "floor", other);
	if (other != "floor" && floorRatio.known)
		floor = "; the floor: " + RatioText(floorRatio) + "x";
	std::string otherTime = other + "'s time";
	if (other == "floor")
		otherTime = "the floor's time";
	else if (IsFoldtally(other))
		otherTime = "the time of " + Label(other, mode);
	// The limit itself passes. The unrounded median is compared, so with a limit of 0.6 a median
	// of 0.604 fails although it is printed as 0.60x.
	Verdict(ratio.median <= limit,
		text + ": " + RatioText(ratio) + "x " + otherTime + " (at most " + Format("%.2f", limit)
			+ "x" + floor + ")");
}

// Every form and option, at every tree the forms ran on: its highest peak
// within kPeakPerByte times its own output and kPeakExtraMiB.
void Report::FormPeakTargets() const
{
	for (const Tree& tree : fSamples.trees) {
		for (const std::string& name : fSamples.names) {
			auto output = fSamples.outputMiB.find(tree.name + "/" + name);
			std::string why = Failure(tree.name, "forms", name);
			// A form with neither an output nor a failure did not run on this tree and gets no
			// line at all.
			if (!IsFoldtally(name) || (output == fSamples.outputMiB.end() && why.empty()))
				continue;
			std::string text =
				std::to_string(tree.entries) + " entries, " + FormLabel(name) + ", peak memory";
			double peak = FormPeak(tree.name, name);
			if (!why.empty() || peak < 0) {
				printf("FAIL  %s: foldtally-list %s\n", text.c_str(),
					why.empty() ? "failed" : why.c_str());
				continue;
			}
			// The output was found if this is reached: without one, the form either was passed
			// over above or had a failure and is already reported.
			double limit = kPeakPerByte * output->second + kPeakExtraMiB;
			Verdict(peak <= limit,
				text + ": " + Format("%.1f", peak) + " MiB for an output of "
					+ Format("%.1f", output->second) + " MiB (at most " + Format("%.1f", limit)
					+ " MiB)");
		}
	}
}

void Report::GrowthTarget(const Tree& small, const Tree& big) const
{
	if (!WasTimed(small.name, "warm") || !WasTimed(big.name, "warm")) {
		printf("SKIP  growth: not run\n");
		return;
	}
	Spread a = Times(small.name, "warm", "fold");
	Spread b = Times(big.name, "warm", "fold");
	if (!a.known || !b.known) {
		printf("FAIL  growth: foldtally-list failed\n");
		return;
	}
	// The cast makes this a floating-point division; with integers, 500000 / 200000 would count as
	// 2 instead of 2.5.
	double allowed = kGrowth * (static_cast<double>(big.entries) / small.entries) / kGrowthEntries;
	Verdict(b.median <= allowed * a.median,
		"growth " + std::to_string(small.entries) + " -> " + std::to_string(big.entries)
			+ " entries: " + Format("%.2f", b.median / a.median) + "x the time (at most "
			+ Format("%.2f", allowed) + "x)");
}

void Report::PeakTarget(const Tree& big) const
{
	if (!WasTimed(big.name, "warm")) {
		printf("SKIP  %lld entries, peak memory: not run\n", big.entries);
		return;
	}
	double peak = Peak(big.name, "warm", "fold");
	// Either number missing is a failure here, since the warm mode was run on this tree.
	if (peak < 0 || big.listingMiB < 0) {
		printf("FAIL  %lld entries, peak memory: foldtally-list failed\n", big.entries);
		return;
	}
	double limit = kPeakPerByte * big.listingMiB + kPeakExtraMiB;
	Verdict(peak <= limit,
		std::to_string(big.entries) + " entries, peak memory: " + Format("%.1f", peak)
			+ " MiB for a listing of " + Format("%.1f", big.listingMiB) + " MiB (at most "
			+ Format("%.1f", limit) + " MiB)");
}

void Report::PrintTargets() const
{
	// The reference tree is the mixed one of 200,000 entries (else the
	// smallest mixed one), the big one the largest.
	const Tree* reference = nullptr;
	const Tree* big = nullptr;
	std::vector<const Tree*> mixed;
	for (const Tree& tree : fSamples.trees) {
		if (!tree.name.starts_with("mixed-"))
			continue;
		mixed.push_back(&tree);
		// With trees of 50000, 200000 and 1000000 entries, the first is taken to start with, the
		// second replaces it by its exact size, and the third cannot replace that. With 100000 and
		// 50000 the smaller is chosen.
		if (reference == nullptr || tree.entries == kReferenceEntries
			|| (reference->entries != kReferenceEntries && tree.entries < reference->entries))
			reference = &tree;
		// Set whenever the reference is, so testing the reference alone is enough before big is
		// used below.
		if (big == nullptr || tree.entries > big->entries)
			big = &tree;
	}
	printf("Targets:\n");
	if (reference != nullptr) {
		const std::string& ref = reference->name;
		std::string count = std::to_string(reference->entries) + " entries";
		RatioTarget(ref, "warm", "fold", "gdu", kWarmVsGdu, count + ", warm cache, all cores");
		RatioTarget(ref, "cold", "fold", "gdu", kColdVsGdu, count + ", cold cache, all cores");
		RatioTarget(ref, "onecore", "fold", "ncdu", kOneCoreVsNcdu,
			count + ", warm cache, one core");
		RatioTarget(ref, "twocores", "fold", "ncdu", kTwoCoresVsNcdu,
			count + ", warm cache, two cores");
		for (const Tree* tree : mixed) {
			RatioTarget(tree->name, "warm", "fold", "floor", kWarmVsFloor,
				std::to_string(tree->entries)
					+ " entries, warm cache, all cores, against the floor");
		}
		// Compares the addresses: they are equal when the tree chosen as reference is also the
		// largest.
		if (big != reference)
			GrowthTarget(*reference, *big);
		else
			printf("SKIP  growth: only one mixed tree was made\n");
		PeakTarget(*big);
	}
	for (const Tree& tree : fSamples.trees) {
		if (!tree.name.starts_with("mixed-"))
			RatioTarget(tree.name, "warm", "fold", "find", kShapeVsFind,
				tree.label + ", warm cache");
	}
	if (reference != nullptr) {
		std::string count = std::to_string(reference->entries) + " entries, ";
		for (const FormTarget& target : kFormTargets) {
			// A std::string, so that the test against "forms" below compares the text and not two
			// pointers.
			std::string mode = target.mode;
			RatioTarget(reference->name, mode, target.name, target.other, target.limit,
				count + FormLabel(target.name) + ", warm cache, "
					+ (mode == "forms" ? "all cores" : "one core"));
		}
	}
	FormPeakTargets();
}

void Report::Print() const
{
	// Going by tree first keeps a tree's sections together even when the modes of several trees
	// were timed in turns.
	for (const Tree& tree : fSamples.trees) {
		for (const auto& [treeName, mode] : fSamples.timed) {
			if (treeName == tree.name)
				PrintMode(tree, mode);
		}
	}
	PrintSummary();
	printf("\n");
	PrintTargets();
}

} // namespace

// Returns 1 only when the samples cannot be opened; a report with failed targets still returns 0,
// so a caller has to read the verdicts from the output.
int PrintBenchReport(const char* samplesPath)
{
	Samples samples;
	if (!ReadSamples(samplesPath, samples)) {
		fprintf(stderr, "measure: cannot read %s\n", samplesPath);
		return 1;
	}
	Report(samples).Print();
	return 0;
}
