# Floating-point arithmetic: the Mandelbrot set on a 900 x 600 grid with at
# most 100 iterations per point; prints the sum of the iteration counts.
WIDTH, HEIGHT, LIMIT = 900, 600, 100


def mandelbrot():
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
    return total


print(mandelbrot())
