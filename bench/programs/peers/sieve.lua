local count
for run = 1, 100 do
  local flags = {}
  for i = 1, 200000 do flags[i] = true end
  count = 0
  for i = 2, 200000 do
    if flags[i] then
      count = count + 1
      for j = i + i, 200000, i do flags[j] = false end
    end
  end
end
print(count)
