#!/usr/bin/env python3
"""A loopback TCP relay that holds every chunk for a set one-way delay in both
directions, so that a client sees a round trip of twice that delay; order is
kept and bandwidth is not limited.

usage: delay_relay.py LISTEN_PORT TARGET_PORT ONE_WAY_MS [--hide-pipelining]

With --hide-pipelining the line "PIPELINING" is taken out of what the server
sends (its CAPA answer), so the client sees a server without pipelining.
Prints "ready" once it listens; runs until killed."""
import asyncio
import sys
import time


async def pump(reader, writer, delay, hide):
    queue = asyncio.Queue()

    async def feed():
        carry = b""
        while True:
            data = await reader.read(65536)
            if hide and data:
                data = carry + data
                # Keep a possible split line back for the next chunk.
                cut = data.rfind(b"\n") + 1
                data, carry = data[:cut], data[cut:]
                data = data.replace(b"\r\nPIPELINING\r\n", b"\r\n")
            elif hide and carry:
                await queue.put((time.monotonic() + delay, carry))
            await queue.put((time.monotonic() + delay, data))
            if not data:
                return

    async def drain():
        while True:
            due, data = await queue.get()
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            if not data:
                writer.close()
                return
            writer.write(data)
            await writer.drain()

    await asyncio.gather(feed(), drain(), return_exceptions=True)


async def main():
    listen, target, one_way = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]) / 1000
    hide = "--hide-pipelining" in sys.argv

    async def handle(client_reader, client_writer):
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target)
        await asyncio.gather(pump(client_reader, server_writer, one_way, False),
                             pump(server_reader, client_writer, one_way, hide),
                             return_exceptions=True)

    server = await asyncio.start_server(handle, "127.0.0.1", listen)
    print("ready", flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main())
