#!/usr/bin/env python3
"""Install benchmark: builds large payloads (a few thousand files of mixed
size and compressibility, zlib), installs each silently under Wine and
reports the throughput and the setup process's peak memory, next to
inflate-plain, which inflates the same streams into files with the same
inflate and does nothing else. `make bench` runs it in a Wine session.

    install_bench.py [--sizes 200,400] [--repeat 2] [--work DIR] [--keep]

The paths of the builder, the stub and the win32 build come from
SETUPKIT, SETUPKIT_STUB and SETUPKIT_WIN32 (default: build/host and
build/win32 of this checkout); WINEPREFIX must name the session's prefix.
Nothing here is a test: the figures are for reading.
"""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / 'tests' / 'e2e'))
import install_kit  # noqa: E402  (read_entries, the package reader)

MB = 1 << 20


def winpath(p):
    return 'Z:' + str(Path(p).resolve()).replace('/', '\\')


def make_payload(folder, total_mb, seed):
    """About total_mb MiB in files of 1 KiB to 8 MiB below nested folders
    (about ten per MiB), a third incompressible, a third text, the rest
    zeros and records.
    Returns (file count, bytes)."""
    rng = random.Random(seed)
    words = [bytes(rng.choice(b'abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, 10)))
             for _ in range(5000)]
    text = b' '.join(rng.choice(words) for _ in range(1500000))[:8 * MB]
    records = b''.join(i.to_bytes(4, 'little') + rng.choice(words).ljust(12, b'\0') for i in range(8 * MB // 16))
    noise = rng.randbytes(8 * MB)
    pools = {'random': noise, 'text': text, 'records': records}
    folders = [f'{a}/{b}' for a in ('bin', 'data', 'doc', 'lib', 'res') for b in ('one', 'two', 'three', 'four')]
    target, count, written = total_mb * MB, 0, 0
    while written < target:
        r = rng.random()
        size = rng.randint(1024, 64 * 1024) if r < 0.92 else rng.randint(128 * 1024, MB) if r < 0.995 \
            else rng.randint(4 * MB, 8 * MB)
        size = min(size, target - written)
        kind = rng.choice(['random', 'text', 'text', 'random', 'records', 'zeros'])
        if kind == 'zeros':
            data = bytes(size)
        else:
            pool = pools[kind]
            data = b''
            while len(data) < size:
                start = rng.randrange(len(pool))
                data += pool[start:start + size - len(data)]
        path = folder / rng.choice(folders) / f'f{count:05d}.{kind}'
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        count += 1
        written += size
    return count, written


class PeakMemory(threading.Thread):
    """Polls a process's high-water mark of resident memory (VmHWM)."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.peak_kb, self.done = pid, 0, threading.Event()
        self.start()

    def run(self):
        status = Path(f'/proc/{self.pid}/status')
        while not self.done.is_set():
            try:
                for line in status.read_text().splitlines():
                    if line.startswith('VmHWM:'):
                        self.peak_kb = max(self.peak_kb, int(line.split()[1]))
            except (OSError, ValueError):
                pass
            time.sleep(0.005)


def run_timed(args, env, cwd):
    """Runs a Windows program under wine; returns (seconds, peak MiB, exit code)."""
    subprocess.run(['sync'], check=True)
    start = time.perf_counter()
    proc = subprocess.Popen(['wine', *map(str, args)], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    memory = PeakMemory(proc.pid)
    code = proc.wait(timeout=3600)
    seconds = time.perf_counter() - start
    memory.done.set()
    memory.join()
    return seconds, memory.peak_kb / 1024, code


def check_output(payload, out):
    """Every payload file is in out with its size; a sample byte for byte."""
    files = sorted(p for p in payload.rglob('*') if p.is_file())
    for i, p in enumerate(files):
        q = out / p.relative_to(payload)
        if not q.is_file() or q.stat().st_size != p.stat().st_size:
            raise SystemExit(f'bench: {q} is missing or has the wrong size')
        if i % 97 == 0 and q.read_bytes() != p.read_bytes():
            raise SystemExit(f'bench: {q} differs from its source')


def bench_size(size_mb, args, tools, env, work):
    here = work / f'{size_mb}mb'
    shutil.rmtree(here, ignore_errors=True)
    payload = here / 'files'
    t = time.perf_counter()
    count, total = make_payload(payload, size_mb, seed=size_mb)
    print(f'  {size_mb} MiB: {count} files made in {time.perf_counter() - t:.1f} s', flush=True)

    out, plain_out = here / 'installed', here / 'inflated'
    (here / 'setup.toml').write_text(
        f'product = "setupkit bench {size_mb}"\nsilent = true\ncompression = "zlib"\nsource = "files"\n'
        f'install_dir = "{winpath(out).replace(chr(92), chr(92) * 2)}"\n')
    exe = here / 'setup.exe'
    t = time.perf_counter()
    subprocess.run([tools['setupkit'], 'build', here / 'setup.toml', '-o', exe, '--stub', tools['stub']], check=True)
    build_s = time.perf_counter() - t
    print(f'  built {exe.stat().st_size / MB:.0f} MiB in {build_s:.1f} s', flush=True)

    plan = here / 'plan.txt'
    entries = [e for e in install_kit.read_entries(exe)[0] if e['kind'] == 0 and not e['flags'] & 0x200]
    plan.write_text(f'{winpath(exe)}\n{winpath(plain_out)}\n' +
                    ''.join(f'{e["data_at"]} {e["stored"]} {e["path"]}\n' for e in entries))

    runs = {'plain': [], 'install': []}
    for _ in range(args.repeat):
        for kind in ('plain', 'install'):
            dest = plain_out if kind == 'plain' else out
            shutil.rmtree(dest, ignore_errors=True)
            if kind == 'plain':
                dest.mkdir(parents=True)
                result = run_timed([tools['plain'], winpath(plan)], env, here)
            else:
                result = run_timed([exe], env, here)
            if result[2] != 0:
                raise SystemExit(f'bench: the {kind} run ended with exit code {result[2]}')
            check_output(payload, dest)
            runs[kind].append(result)
            print(f'    {kind:8} {result[0]:6.2f} s  {total / MB / result[0]:7.1f} MiB/s  peak {result[1]:6.1f} MiB',
                  flush=True)
    best = {k: min(v) for k, v in runs.items()}
    figures = {
        'size_mb': size_mb, 'files': count, 'bytes': total, 'setup_mb': exe.stat().st_size / MB, 'build_s': build_s,
        'plain_s': best['plain'][0], 'install_s': best['install'][0],
        'plain_mb_s': total / MB / best['plain'][0], 'install_mb_s': total / MB / best['install'][0],
        'install_peak_mb': max(r[1] for r in runs['install']), 'plain_peak_mb': max(r[1] for r in runs['plain']),
    }
    figures['ratio'] = figures['install_mb_s'] / figures['plain_mb_s']
    if not args.keep:
        shutil.rmtree(here, ignore_errors=True)
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--sizes', default='200,400', help='payload sizes in MiB (default 200,400)')
    parser.add_argument('--repeat', type=int, default=2, help='runs of each program per size; the best counts')
    parser.add_argument('--work', type=Path, default=Path(os.environ.get('SETUPKIT_BENCH_DIR', ROOT / 'build' / 'bench')))
    parser.add_argument('--keep', action='store_true', help='keep payloads, setup files and outputs')
    args = parser.parse_args()

    win32 = Path(os.environ.get('SETUPKIT_WIN32', ROOT / 'build' / 'win32'))
    tools = {'setupkit': Path(os.environ.get('SETUPKIT', ROOT / 'build' / 'host' / 'setupkit')),
             'stub': Path(os.environ.get('SETUPKIT_STUB', win32 / 'setup-stub.exe')),
             'plain': win32 / 'inflate-plain.exe'}
    for name, path in tools.items():
        if not path.is_file():
            sys.exit(f'bench: {name} not found at {path} (make build)')
    if not os.environ.get('WINEPREFIX'):
        sys.exit('bench: no Wine session; run it with make bench or inside tests/wine/session.sh')
    env = dict(os.environ, WINEDEBUG='-all')
    args.work.mkdir(parents=True, exist_ok=True)

    results = []
    for size in (int(s) for s in args.sizes.split(',')):
        print(f'payload of {size} MiB', flush=True)
        results.append(bench_size(size, args, tools, env, args.work))
    (args.work / 'bench.json').write_text(json.dumps(results, indent=2) + '\n')

    print('\n  payload   files  setup    plain MiB/s  install MiB/s  share  install peak  plain peak')
    for r in results:
        print(f'  {r["size_mb"]:4d} MiB  {r["files"]:5d}  {r["setup_mb"]:4.0f} MiB  {r["plain_mb_s"]:10.1f}  '
              f'{r["install_mb_s"]:13.1f}  {r["ratio"]:5.0%}  {r["install_peak_mb"]:8.1f} MiB  {r["plain_peak_mb"]:6.1f} MiB')
    slowest = min(r['ratio'] for r in results)
    print(f'\nThe installation reaches {slowest:.0%} of the plain program\'s throughput at worst: '
          f'{"at least" if slowest >= 0.8 else "below"} 80 %.')
    if len(results) > 1:
        first, last = results[0], results[-1]
        growth = last['install_peak_mb'] - first['install_peak_mb']
        print(f'Peak memory of the setup process: {first["install_peak_mb"]:.1f} MiB for {first["size_mb"]} MiB, '
              f'{last["install_peak_mb"]:.1f} MiB for {last["size_mb"]} MiB: '
              f'{"does not grow" if growth < 0.05 * first["install_peak_mb"] + 2 else "grows"} with the payload '
              f'({growth:+.1f} MiB).')
    print(f'Figures in {args.work / "bench.json"}')


if __name__ == '__main__':
    main()
