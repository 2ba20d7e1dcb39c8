-- Floating point at the top level: the Mandelbrot loop of mandelbrot.lua on
-- a 600 x 400 grid, written with no function, on the main chunk's locals;
-- prints the sum of the iteration counts.
local WIDTH, HEIGHT, LIMIT = 600, 400, 100

local cx, cy, zr, zi, t, n
local total = 0
for y = 0, HEIGHT - 1 do
    cy = -1.0 + y * 2.0 / HEIGHT
    for x = 0, WIDTH - 1 do
        cx = -2.0 + x * 3.0 / WIDTH
        zr, zi, n = 0.0, 0.0, 0
        while n < LIMIT and zr * zr + zi * zi <= 4.0 do
            t = zr * zr - zi * zi + cx
            zi = 2.0 * zr * zi + cy
            zr = t
            n = n + 1
        end
        total = total + n
    end
end
print(total)
