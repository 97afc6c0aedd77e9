#!/usr/bin/env python3
# What the spare PDF engine holds while it waits for the next file: the engine draws a page of
# 16 megapixels three times over its channel, closes the document, and its resident memory is
# read then. The engine trims its heap once its document closes.
#
#   spare_engine_resident.py BUILD/src/app/quillmark_pdf_engine FILE.pdf [colour: 0|1]
import os, socket, struct, subprocess, sys, time

exe, pdf = sys.argv[1], os.path.abspath(sys.argv[2])
colour = len(sys.argv) > 3 and sys.argv[3] == '1'
a, b = socket.socketpair()
def pre():
    os.dup2(b.fileno(), 3)
p = subprocess.Popen([exe, '--memory-mb', '1536', '--parent', str(os.getpid())],
                     preexec_fn=pre, close_fds=False)
def qstr(s):
    d = s.encode('utf-16-be'); return struct.pack('>I', len(d)) + d
def call(body):
    a.sendall(struct.pack('<I', len(body)) + body)
    n = struct.unpack('<I', a.recv(4, socket.MSG_WAITALL))[0]
    got = b''
    while len(got) < n: got += a.recv(n - len(got))
    return got
r = call(bytes([1]) + qstr(pdf) + b'\x00' + qstr(''))
assert r[0] == 0, r
for i in range(3):
    r = call(bytes([5]) + struct.pack('>i', 0) + struct.pack('>ii', 4000, 4000) + struct.pack('>iiii', 0, 0, -1, -1) + (b'\x01' if colour else b'\x00'))
    assert r[0] == 0, r[:40]
call(bytes([3]))
time.sleep(0.5)
rss = [l for l in open(f'/proc/{p.pid}/status') if l.startswith('VmRSS')][0].split()[1]
print('colour' if colour else 'grey', int(rss)//1024, 'MB resident when spare')
a.close(); p.wait()
