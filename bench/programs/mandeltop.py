# Floating point at the top level: the Mandelbrot loop of mandelbrot.py on
# a 600 x 400 grid, written with no function, on module-level variables;
# prints the sum of the iteration counts.
WIDTH, HEIGHT, LIMIT = 600, 400, 100

total = 0
for y in range(HEIGHT):
    cy = -1.0 + y * 2.0 / HEIGHT
    for x in range(WIDTH):
        cx = -2.0 + x * 3.0 / WIDTH
        zr = zi = 0.0
        n = 0
        while n < LIMIT and zr * zr + zi * zi <= 4.0:
            t = zr * zr - zi * zi + cx
            zi = 2.0 * zr * zi + cy
            zr = t
            n += 1
        total += n
print(total)
