// setupkit: makes setup.exe files and looks inside them.
//   setupkit build MANIFEST [--silent] -o setup.exe [--stub PATH] [--downloads DIR]
//   setupkit build --dir DIR --product NAME [--silent] [--uninstaller EXE | --no-uninstaller]
//                  -o setup.exe [--stub PATH]
//   setupkit preview MANIFEST SCREEN -o preview.exe [--language N] [--stub PATH]
//   setupkit inspect setup.exe [--verify]
//   setupkit --version
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <CLI/CLI.hpp>

#include "builder/setup_report.h"
#include "builder/manifest.h"
#include "builder/messages.h"
#include "builder/output.h"
#include "builder/volumes.h"

namespace fs = std::filesystem;
using namespace setupkit;

namespace {

// An empty string stands for an option that was not given, so Build picks its mode from which of
// manifest and dir holds text.
struct BuildArgs {
    std::string manifest, dir, product, output, stub, uninstaller, downloads;
    bool silent = false, noUninstaller = false;
};

// Spec and inputs are passed as non-const because this step still adds to both: the stub and the
// uninstaller join the inputs, and an empty uninstaller program is filled in.
int Write(PackageSpec& spec, BuildInputs& inputs, const std::string& stubArg, const std::string& output,
          const std::string& downloads = "");

// Turns either a manifest or a plain folder into the same PackageSpec, then hands it to Write.
// Both ways fill `inputs`, which Write needs for its warnings and its checks on the output path.
int Build(const BuildArgs& a) {
    // The two sides are equal when both arguments are missing or both are given, so one test
    // refuses both cases. A manifest alone gives false == true and passes.
    if (a.manifest.empty() == a.dir.empty())
        throw BuildError("give either a manifest or --dir DIR --product NAME");
    PackageSpec spec;
    BuildInputs inputs;
    if (!a.manifest.empty()) {
        // A manifest settles these itself, so they are refused here rather than silently dropped.
        if (!a.product.empty() || !a.uninstaller.empty() || a.noUninstaller)
            throw BuildError(
                "--product, --uninstaller and --no-uninstaller go with --dir; a manifest says them itself");
        spec = LoadManifest(fs::u8path(a.manifest), &inputs);
        // The same product as a setup that asks nothing, for unattended installs.
        if (a.silent) spec.flags |= SIF_SILENT;
    } else {
        if (a.product.empty()) throw BuildError("--dir needs --product NAME");
        if (!a.uninstaller.empty() && a.noUninstaller)
            throw BuildError("give --uninstaller EXE or --no-uninstaller, not both");
        spec = FolderPackage(fs::u8path(a.dir), a.product, a.silent, &inputs);
        // The builder's own uninstaller unless another or none is asked for.
        if (!a.noUninstaller) AddUninstaller(spec, fs::u8path(a.uninstaller), &inputs);
    }
    return Write(spec, inputs, a.stub, a.output, a.downloads);
}

// Stub + package, the uninstaller taken from beside the stub when the spec
// names none. Nothing is written over an input or into a source folder.
int Write(PackageSpec& spec, BuildInputs& inputs, const std::string& stubArg, const std::string& output,
          const std::string& downloads) {
    fs::path stub;
    if (!stubArg.empty()) {
        stub = fs::u8path(stubArg);
    } else {
        // An unset variable becomes nullopt, while one set to nothing is passed on as an empty
        // string; DefaultStubPath gets to tell them apart.
        const char* env = getenv("SETUPKIT_STUB");
        stub = DefaultStubPath(env ? std::optional<std::string>(env) : std::nullopt, ExecutableDir());
    }
    Bytes stubBytes;
    // Recorded before it is read, so that the output checks further down know the stub as an
    // input.
    inputs.files.push_back(stub);
    try {
        stubBytes = ReadFile(stub);
        CheckStub(stubBytes);
    } catch (const BuildError& e) {
        // Rethrown with the stub's path in front, since an error from CheckStub gets only the
        // bytes and cannot know the file.
        throw BuildError("stub '" + stub.u8string() + "': " + e.what());
    }
    // An uninstaller with an empty program is a request for the builder's own; no uninstaller at
    // all means none was asked for, and nothing is looked up.
    if (spec.uninstaller && spec.uninstaller->program.empty()) {
        const char* env = getenv("SETUPKIT_UNINSTALLER");
        // The search starts from the stub actually chosen, so --stub also moves the place where
        // the uninstaller is looked for.
        fs::path program = DefaultUninstallerPath(env ? std::optional<std::string>(env) : std::nullopt, stub);
        inputs.files.push_back(program);
        spec.uninstaller->program = ReadFile(program);
    }
    // Printed before the path checks, so the warnings appear even when one of those checks ends
    // the build.
    for (const auto& w : inputs.warnings) std::cerr << "setupkit: warning: " << w << "\n";
    // The checks come after the stub and the uninstaller have been added to the inputs and before
    // WriteSetupFile. Moved up, they would miss those two files; moved down, an input could
    // already be overwritten.
    CheckOutputPath(fs::u8path(output), inputs);
    if (!downloads.empty()) CheckOutputPath(fs::u8path(downloads), inputs);
    CheckVolumePaths(fs::u8path(output), inputs);
    WriteSetupFile(stubBytes, spec, fs::u8path(output), fs::u8path(downloads));
    return 0;
}

struct PreviewArgs {
    std::string manifest, screen, output, stub;
    int language = 0;
};

// The same package with a preview block: the runtime shows that one screen
// and installs nothing.
int Preview(const PreviewArgs& a) {
    // Looked up before the manifest is loaded, so a mistyped screen name is reported without
    // reading any other file.
    int type = ScreenByName(a.screen);
    if (type < 0) throw BuildError(UnknownScreen(a.screen));
    BuildInputs inputs;
    PackageSpec spec = LoadManifest(fs::u8path(a.manifest), &inputs);
    // With two language sets 0 and 1 pass and 2 is refused. The message can subtract one from the
    // count because the manifest reader makes at least one set.
    if (a.language < 0 || (size_t)a.language >= spec.languages.size())
        throw BuildError("--language " + std::to_string(a.language) + ": the manifest has language sets 0 to " +
                         std::to_string(spec.languages.size() - 1));
    if (!spec.layouts[type]) throw BuildError("the manifest gives the " + a.screen + " screen no layout to preview");
    // Replaces a preview block that the manifest itself may have asked for; the command line wins.
    spec.preview = PreviewSpec{(uint16_t)type, (uint16_t)a.language};
    return Write(spec, inputs, a.stub, a.output);
}

// The result becomes the exit status: 1 when the structure or, with --verify, the unpacked files
// show a problem, otherwise 0.
int Inspect(const std::string& file, bool verify) {
    Bytes bytes = ReadFile(fs::u8path(file));
    Inspection r = InspectSetupFile(bytes, fs::u8path(file));
    std::cout << FormatInspection(r);
    size_t problems = r.problems.size();
    // Only the unpacking is skipped for a preview; problems found in its structure still count
    // towards the exit status.
    if (verify && r.preview) {
        std::cout << "A preview carries no file data to unpack.\n";
    } else if (verify) {
        std::vector<std::string> bad = VerifyFiles(bytes, r);
        for (const auto& p : bad) std::cout << "problem: " << p << "\n";
        if (bad.empty()) std::cout << "All files unpack to their size and checksum.\n";
        problems += bad.size();
    }
    return problems ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"setupkit: builds Windows setup programs"};
    // The version macro has to be a string literal, because it is joined to the text before it at
    // compile time.
    app.set_version_flag("--version", "setupkit " SETUPKIT_VERSION);
    // Exactly one subcommand must be given, which is why the last case at the end of main needs no
    // test.
    app.require_subcommand(1);

    // The options below are bound to these fields by reference and filled during parse, so the
    // structs must live until the command has run.
    BuildArgs b;
    CLI::App* build = app.add_subcommand("build", "write a setup program: stub + package");
    build->add_option("manifest", b.manifest, "the manifest (setup.toml)");
    build->add_option("--dir", b.dir, "package this folder with the defaults instead of a manifest");
    build->add_option("--product", b.product, "product name (with --dir)");
    build->add_flag("--silent", b.silent, "install without a wizard (also over a manifest's choice)");
    build->add_option("--uninstaller", b.uninstaller,
                      "install this program as the uninstaller (with --dir; default: uninst.exe beside the stub)");
    build->add_flag("--no-uninstaller", b.noUninstaller,
                    "install no uninstaller and register no Uninstall entry (with --dir)");
    // The one required option here; the either-or choice between a manifest and --dir is left to
    // Build.
    build->add_option("-o,--output", b.output, "the setup program to write")->required();
    build->add_option("--stub", b.stub, "the runtime stub (default: $SETUPKIT_STUB, or setup-stub.exe near setupkit)");
    build->add_option("--downloads", b.downloads,
                      "write the data files of downloaded entries (download = true) into this folder, to publish "
                      "at download_base");

    PreviewArgs v;
    CLI::App* preview = app.add_subcommand("preview", "write a setup program that shows one screen and installs nothing");
    preview->add_option("manifest", v.manifest, "the manifest (setup.toml)")->required();
    preview->add_option("screen", v.screen, "the screen: welcome, licence, directory, ...")->required();
    preview->add_option("-o,--output", v.output, "the preview program to write")->required();
    preview->add_option("--language", v.language, "the language set shown (default 0)");
    preview->add_option("--stub", v.stub, "the runtime stub (default: $SETUPKIT_STUB, or setup-stub.exe near setupkit)");

    std::string file;
    bool verify = false;
    CLI::App* inspect = app.add_subcommand("inspect", "list the blocks, language sets and files of a setup program");
    inspect->add_option("file", file, "the setup program")->required();
    inspect->add_flag("--verify", verify, "also unpack every file and check its size and checksum");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also reports --help and --version by way of this exception; exit prints the right
        // text and returns 0 for those two.
        return app.exit(e);
    }
    try {
        // A subcommand converts to true when it was the one parsed.
        if (*build) return Build(b);
        if (*preview) return Preview(v);
        return Inspect(file, verify);
    } catch (const std::exception& e) {
        std::cerr << "setupkit: " << e.what() << "\n";
        return 1;
    }
}
